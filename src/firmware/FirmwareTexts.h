/*
 * Holds the wording of the firmware and flash windows as inline constants, one shared object per
 * string across the program. FlashProgrammer joins them with addresses, byte counts and the link's
 * failure text into status lines and error messages. Fragments such as the erase prefixes end in a
 * space because the value is appended directly.
 */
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
// Shown as a status only: failLink leaves the message empty on a cancel, so failureExit raises no
// error message.
inline const std::string kCanceled = "Canceled";
inline const std::string kBankingPrefix = "<<<Banking>>> : "; // + bank 0 name + " + ..."
// Start or Auto with an empty file box: nothing is sent unseen.
inline const std::string kNoImageChosen =
    "No image chosen: choose the banks with the \"...\" button";

// Boot loader dialogue.
inline const std::string kBootAskMark = "[y/N]";
inline const std::string kBootMenuMark = "'Y': Text Download";
inline const std::string kBootReadyMark = "Please download file ...";

// Our own, where the tool had none.
inline const std::string kXmodemTooManyRetries = "XMODEM gave up: a block failed 11 times";
// writeSpan treats this as a failure although the data went out, so the span is neither verified
// nor added to bytesWritten.
inline const std::string kXmodemEotNotAcked =
    "XMODEM: all blocks sent, but the board never confirmed the end";
inline const std::string kXmodemWrongBlock = "XMODEM: a block arrived out of sequence";
// Auto appends the reason and stops before anything is erased.
inline const std::string kMergeRefused = "The merged image cannot be sent: ";
inline const std::string kUploadCanceledAfterData =
    "Canceled after every block was sent; the board did not confirm the end";

// SPI Direct and QM70xx MCU-ISP.
inline const std::string kFileError = "File error";
inline const std::string kCommunicationError = "Communication Error";
inline const std::string kCommunicationErrorIsp = "Communication error"; // the ISP JEDEC read
inline const std::string kEraseSectorPrefix = "Erase sector ";           // + six hex digits
inline const std::string kEraseBlockPrefix = "Erase block ";
inline const std::string kEraseChip = "Erase...";
inline const std::string kEraseOk = "Erase OK!";
inline const std::string kEraseError = "Erase error";
inline const std::string kEraseErrorIsp = "Erase Error...";
inline const std::string kXmodemCanceled = "Xmodem Canceled";
// The count covers the blocks before the failing one, so a stop in block 1 reads "0 bytes".
inline const std::string kXmodemErrorAt = "Xmodem error at "; // + bytes + " bytes"
inline const std::string kWriting = "Writing...";
inline const std::string kVerifying = "Verifying";
// CrcErrorText pads the CRCs to six digits: 0x1234 shows as [001234], and a missing answer as
// [FFFFFFFF].
inline const std::string kCrcErrorAt = "CRC error at ";
inline const std::string kCrcOkMark = " ---> OK!!!";
inline const std::string kDone = "Done";
// FlashDoneLines compares the flash name with its own literal of these words, so both spellings
// must stay equal.
inline const std::string kUnknownSpiFlash = "Unknown SPI flash";
inline const std::string kCrcAnswerMark = "CRC = [";

// Our own, where the tool had none.
inline const std::string kComparing = "Comparing with the flash";
// A missing CRC answer fails the run instead of marking the unit changed. With a full-chip erase,
// one changed unit rewrites every bank.
inline const std::string kChangedOnlyHint =
    "Before erasing, ask the board for two CRCs of every erase unit the image touches (its "
    "first and second half) and skip the units whose CRCs both match the image";
inline const std::string kFlashBusy = "A flash run is already going on";

} // namespace zu::texts
