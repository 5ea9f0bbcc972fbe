// Open files addressed by small slot numbers (1 to 255).
//
// Lines read end at CR LF, a lone LF or a lone CR; lines written end in CR LF.
// Output is buffered per slot and reaches the file by the time the slot is
// closed. Every failure raises a Failure from the catalogue; a slot number
// outside 1 to 255, or one not open the way a call needs it, is
// ERR_BAD_FILE_NAME.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The lowest slot not in use; ERR_TOO_MANY_FILES when all are.
int16_t FreeFile();

// Opens an existing file for reading lines (ERR_FILE_NOT_FOUND when missing,
// ERR_PATH_FILE_ACCESS for a folder); ERR_FILE_ALREADY_OPEN when the slot is in use.
void OpenForInput(int16_t slot, std::string_view path);

// The length of the file open for input in `slot` when it was opened, -1 when
// it is no regular file; ERR_BAD_FILE_NAME when the slot is not open for input.
// Only a hint for sizing buffers: the file may have changed since.
int64_t InputSize(int16_t slot);

// Creates or empties a file for writing lines; `ownerOnly` makes it (a file
// that exists included) readable and writable by its owner only.
void OpenForOutput(int16_t slot, std::string_view path, bool ownerOnly = false);

// Creates a new file for raw bytes, readable by its owner only. Fails with
// ERR_FILE_EXISTS, creating nothing, when a file of that name exists already,
// so choosing a name and creating it is one step.
void OpenNewForBinary(int16_t slot, std::string_view path);

// Reads one line without its line end. Answers false at the end of the file.
bool LineInput(int16_t slot, std::string& line);

// Reads the next bytes of the file, whatever lines they hold, into `buffer`:
// first what the slot has read ahead, else one read of at most `capacity`
// bytes. Answers how many; 0 at the end of the file.
size_t ReadBytes(int16_t slot, char* buffer, size_t capacity);

void PrintLine(int16_t slot, std::string_view text);
void PutBytes(int16_t slot, std::string_view bytes);

// Writes what is pending and closes the slot; a write failure is raised after
// the slot is closed. Closing a slot that is not open does nothing.
void CloseSlot(int16_t slot);
void CloseAll();

} // namespace platform
