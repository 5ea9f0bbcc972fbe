// Open files addressed by small slot numbers (1 to 255).
//
// Lines read end at CR LF, a lone LF or a lone CR; lines written end in CR LF.
// Every failure raises a Failure from the catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The lowest slot not in use; ERR_TOO_MANY_FILES when all are.
int16_t FreeFile();

// Opens an existing file for reading lines (ERR_FILE_NOT_FOUND when missing).
void OpenForInput(int16_t slot, std::string_view path);

// Creates or empties a file for writing lines; `ownerOnly` gives it mode 0600.
void OpenForOutput(int16_t slot, std::string_view path, bool ownerOnly = false);

// Creates a new file for raw bytes, readable by its owner only. Fails with
// ERR_FILE_EXISTS, creating nothing, when a file of that name exists already,
// so choosing a name and creating it is one step. Answers where the file was
// made on this system.
std::string OpenNewForBinary(int16_t slot, std::string_view path);

// Reads one line without its line end. Answers false at the end of the file.
bool LineInput(int16_t slot, std::string& line);

void PrintLine(int16_t slot, std::string_view text);
void PutBytes(int16_t slot, std::string_view bytes);

// Closing a slot that is not open does nothing.
void CloseSlot(int16_t slot);
void CloseAll();

} // namespace platform
