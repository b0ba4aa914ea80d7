#include "worker/worker_service.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "archive_handle.h"
#include "unrar_api.h"
#include "worker_protocol.h"

namespace {

// Reads one whole request; false at the end of the socket or on an error.
bool ReadRequest(Request& request) {
  auto* bytes = reinterpret_cast<unsigned char*>(&request);
  std::size_t done = 0;
  while (done < sizeof request) {
    const ssize_t got = ::read(kWorkerRequestFd, bytes + done, sizeof request - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Writes one reply whole. A library that went away ends the worker with SIGPIPE.
bool WriteReply(ReplyKind kind, const void* payload, std::size_t size) {
  const ReplyHead head{kind, static_cast<std::uint32_t>(size)};
  iovec parts[2] = {{const_cast<ReplyHead*>(&head), sizeof head}, {const_cast<void*>(payload), size}};
  iovec* next = parts;
  int count = size > 0 ? 2 : 1;
  while (count > 0) {
    const ssize_t written = ::writev(kWorkerReplyFd, next, count);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return false;
    }
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<unsigned char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  return true;
}

bool WriteResult(ReplyKind kind, int result) {
  const auto code = static_cast<std::int32_t>(result);
  return WriteReply(kind, &code, sizeof code);
}

// Whether the library asked to stop while a file is tested. Anything it sends then means stop.
bool StopRequested() {
  pollfd request{kWorkerRequestFd, POLLIN, 0};
  if (::poll(&request, 1, 0) <= 0) {
    return false;
  }
  Request stop;
  ReadRequest(stop);
  return true;
}

int Process(ArchiveHandle& archive, const Request& request) {
  if (request.wantData == 0) {
    return archive.processFile(request.argument, nullptr);
  }
  return archive.processFile(request.argument, [](unsigned char* data, std::size_t size) {
    return WriteReply(ReplyKind::Data, data, size) && !StopRequested();
  });
}

}  // namespace

int ServeArchiveRequests() {
  std::unique_ptr<ArchiveHandle> archive;
  Request request;
  while (ReadRequest(request)) {
    switch (request.kind) {
      case RequestKind::Open: {
        if (archive) {
          return 1;
        }
        int result = ERAR_EOPEN;
        ArchiveFile file;
        if (file.map(kWorkerArchiveFd)) {
          archive = ArchiveHandle::open(std::move(file), static_cast<unsigned>(request.argument), result);
        }
        if (!WriteResult(ReplyKind::Opened, result) || !archive) {
          return 0;
        }
        break;
      }
      case RequestKind::ReadHeader: {
        if (!archive) {
          return 1;
        }
        ArchiveEntryInfo entry;
        const int result = archive->readHeader(entry);
        const std::vector<std::uint8_t> reply = EncodeHeaderReply(result, entry);
        if (!WriteReply(ReplyKind::Header, reply.data(), reply.size())) {
          return 0;
        }
        break;
      }
      case RequestKind::Process:
        if (!archive || !WriteResult(ReplyKind::Processed, Process(*archive, request))) {
          return archive ? 0 : 1;
        }
        break;
      case RequestKind::Stop:
        break;  // came after the file had ended
      default:
        return 1;
    }
  }
  return 0;
}
