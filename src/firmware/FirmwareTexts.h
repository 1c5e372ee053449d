#pragma once
// The firmware windows' own texts, exactly as users know them.
#include <string>

namespace zu::texts {

inline const std::string kFirmwareUploadCaption = "Firmware Upload";
inline const std::string kXmodemReceiveCaption = "Xmodem Receive";
inline const std::string kZuZidurire = "ZU_Zidurire";
inline const std::string kSendFileSizePrefix = "Send file size = "; // + n + " bytes"
inline const std::string kXmodemTimeOut = "XMODEM Time out !!!";
inline const std::string kXmodemCanceledByReceiver = "XMODEM canceled by receiver.";
inline const std::string kXmodemUnknownError = "XMODEM Unknown error..."; // + block "/" count
inline const std::string kFirmwareDownloadError = "Firmware download error...";
inline const std::string kFileErrorInHexMerge = "File error in HexMerge";
inline const std::string kPleaseCheckFilenames = "Please check filenames.";
inline const std::string kTimeoutRetryPrefix = "==> Timeout, Retry xmode_block:";
inline const std::string kCanceled = "Canceled";
inline const std::string kBankingPrefix = "<<<Banking>>> : "; // + bank 0 name + " + ..."

// Boot loader dialogue.
inline const std::string kBootAskMark = "[y/N]";
inline const std::string kBootMenuMark = "'Y': Text Download";
inline const std::string kBootReadyMark = "Please download file ...";

// Our own, where the tool had none.
inline const std::string kXmodemTooManyRetries = "XMODEM gave up: a block failed 11 times";
inline const std::string kXmodemEotNotAcked =
    "XMODEM: all blocks sent, but the board never confirmed the end";
inline const std::string kXmodemWrongBlock = "XMODEM: a block arrived out of sequence";
inline const std::string kMergeRefused = "The merged image cannot be sent: ";
inline const std::string kUploadCanceledAfterData =
    "Canceled after every block was sent; the board did not confirm the end";

} // namespace zu::texts
