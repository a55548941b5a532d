// Loading a shared library at run time and finding its exports.
#pragma once

#include <string>

using LibraryHandle = void*;

// Loads the library at path (relative paths resolve against the current directory); null on failure.
LibraryHandle platformLoadLibrary(const char* path);
// Address of an exported symbol, or null.
void* platformFindSymbol(LibraryHandle library, const char* name);
// Releases a library loaded by platformLoadLibrary.
bool platformFreeLibrary(LibraryHandle library);
// Why the last load or lookup failed, for messages.
std::string platformLibraryError();
