#pragma once
// zu-cli merge, upload and xmodem.
#include "CliRunner.h"

#include "firmware/Upload.h"
#include "merge/HexMerge.h"

#include <functional>
#include <string>

#include <ostream>

namespace zu::cli {

struct Link;

// Runs one of the three verbs on a link whose settings are loaded.
int RunFirmwareVerb(const Options& options, Link& link, const RunEnvironment& env);

// The merge of the banks given as START:FILE or the project's, without
// writing: -1 when the image may be used, else the exit status (after the
// message).
int MergeForVerb(const Options& options, Link& link, MergeState& state, std::ostream& err);

// The MCU firmware upload of a merged image over an open link (the boot
// loader dialogue first when init), with the verb's progress and the
// caller's cancel, which may be empty.
UploadResult UploadOverLink(Link& link, const MergeState& state, bool init,
                            const std::function<void(int percent, std::int64_t bytes,
                                                     const std::string& message)>& progress,
                            const std::function<bool()>& canceled);
// The failure of an upload in one line.
std::string UploadFailureText(const UploadResult& r, const Link& link);

} // namespace zu::cli
