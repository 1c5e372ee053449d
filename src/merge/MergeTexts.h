/*
 * Holds message texts and dialog strings as constants; some are whole, while others are openings
 * to which the merge code adds a bank, a record type or a path.
 */
#pragma once
// The merge's own texts, exactly as users know them.
#include <string>

namespace zu::texts {

inline const std::string kMergeCaption = "Hex & Binary Merge";
// The open bracket is closed by the caller, so bank 3 reads "Offset range is not correct.[3]".
inline const std::string kOffsetRangeError = "Offset range is not correct.["; // + bank + "]"
inline const std::string kCannotOpenBank = "Cannot open file.[";              // + bank + "]"
inline const std::string kTotalSizeOver = "Total size is over the limit 16777216";
inline const std::string kHexFormatErrorPrefix = "Hex format error... (Record Type="; // + n + ")"
inline const std::string kInputChecksumError = "Input file checksum error";
inline const std::string kInputFormatError = "Input file format error";
inline const std::string kCannotOpenOutput = "Cannot open output file"; // + " PATH: reason"
inline const std::string kMergeWait = "Wait...";
inline const std::string kMergeComplete = "Complete !!!";
inline const std::string kOpenDownloadFile = "Open Download File";
// Labels and patterns alternate between bars, so a new file type needs both parts.
inline const std::string kBankFilter = "Hex files (*.hex, *.h0*) |*.h0*; *.hex|Binary files "
                                       "(*.bin)|*.bin|All files (*.*)|*.*";
inline const std::string kBanksOverlap = "Banks overlap: the later bank's data was kept";
inline const std::string kAddressBeyondImage = "Hex data beyond the 16 MiB image";

} // namespace zu::texts
