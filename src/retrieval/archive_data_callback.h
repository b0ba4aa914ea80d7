#pragma once

class ProgressSeam;

// What the data callback answers: go on, or stop because the text holds all it can.
inline constexpr int kArchiveDataGoOn = 1;
inline constexpr int kArchiveDataStop = -1;

// The bar that OnArchiveData moves while an extraction runs; nothing otherwise. The library hands
// the callback nothing but the data, so the bar is reached from here.
void SetCurrentExtractionProgress(ProgressSeam* progress);

// Registered with RARSetProcessDataProc: converts one chunk of unpacked data into ExtractedText and
// moves the bar four times by a quarter of the chunk's size (rounded down). Answers go on, or stop
// once ExtractedText is full.
int OnArchiveData(unsigned char* address, int size);
