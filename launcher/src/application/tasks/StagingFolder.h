#pragma once
// The staging folder of an update run holds downloaded contents that are later installed, so
// only this user may write to it:
//
//   missing                                   created with mode 0700 (parents as usual)
//   a folder of this user, writable by no one else         used; mode set to 0700
//   a folder of this user, group- or world-writable, empty  mode set to 0700, then used
//   ... not empty                              refused (EPERM): someone else may have put files there
//   a folder of another user                   refused (EPERM)
//   a symbolic link (to anything), not a folder refused (ELOOP, ENOTDIR)
//
// Every refusal leaves one Error record naming the folder and the reason. Nothing throws.
#include "filesystem/path.h"

#include <system_error>

// The staging folder of an update run: `staging` when `temporary` is empty, else
// temporary/"CrankelStaging".
[[nodiscard]] orvane::filesystem::path getStagingDirectory(const orvane::filesystem::path& temporary,
                                                           const orvane::filesystem::path& staging);

[[nodiscard]] bool prepareStagingFolder(const orvane::filesystem::path& staging, std::error_code& ec);
