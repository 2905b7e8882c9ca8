#pragma once
// The jail: the quarantine folder ("jail" in the data folder) where the
// guards and the killer move the program files of what they ended. A file
// moves there as "<time stamp><name>.zlo", and the move is recorded.
#include <cstdint>
#include <string>

#include "Trust.h"

std::string JailFolder();  // data folder + "jail"

// Moves the file into the jail, unless it is missing or approved (good list
// or signature), or a link lies on the way to it or to the jail.
void JailFileW(const std::wstring& path);  // a file named in any script
// A file whose digest the caller has read: judged and recorded with it.
void JailFileW(const TFileDigest& file);

// The jail's bound, all its files told together. Hosts copies are written on
// every repair of the hosts file and can be large (block lists run to several
// MB), so a locker that rewrites it in a loop would fill the disk; 64 MB
// still holds a dozen copies of the largest such lists.
constexpr int64_t kJailMaxBytes = 64 * 1024 * 1024;
// A locker rewriting hosts with tiny texts makes many small copies: their
// number is held too, and each file counts as at least a cluster.
constexpr size_t kJailMaxHostsCopies = 1000;
constexpr int64_t kJailClusterBytes = 4096;
// While the jail holds more than kJailMaxBytes, or more than
// kJailMaxHostsCopies hosts copies, its oldest hosts copies ("<time
// stamp>hosts") are deleted, never the newest, with a line in the log;
// jailed programs ("*.zlo") always stay. Called after every write into the
// jail.
void TrimJail();
