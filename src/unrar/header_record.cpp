/*
 * Copies one entry into the caller's record field by field; both names go through CopyIntoField,
 * so one that is too long is cut instead of overrunning its array.
 */
#include "header_record.h"

void FillHeaderRecord(const ArchiveEntryInfo& entry, std::string_view archiveName,
                      RARHeaderData& record) {
  CopyIntoField(record.ArcName, archiveName);
  CopyIntoField(record.FileName, entry.name);
  record.Flags = entry.flags;
  record.PackSize = static_cast<unsigned int>(entry.packSize);
  record.UnpSize = static_cast<unsigned int>(entry.unpSize);
  record.HostOS = entry.hostOS;
  record.FileCRC = entry.fileCRC;
  record.FileTime = entry.fileTime;
  record.UnpVer = entry.unpVer;
  record.Method = entry.method;
  record.FileAttr = entry.fileAttr;
  record.CmtSize = 0;
  record.CmtState = 0;
}
