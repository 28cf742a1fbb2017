// sound.h over the MCI string interface: every command goes to the system as it is,
// so the whole MCI vocabulary is there (the Linux backend knows the program's
// commands only). No callback window and no notification: the play loop polls the
// device's position instead.
#include "platform/sound.h"

#include <windows.h>
#include <mmsystem.h>

#include "report_failure.h"
#include "wide_text.h"

namespace platform {

int SendMciString(const std::u16string& command, char16_t* reply, int replyLength) {
  if (!reply || replyLength < 0) {
    reply = nullptr;
    replyLength = 0;
  }
  const MCIERROR error = ::mciSendStringW(win32_backend::Wide(command), win32_backend::Wide(reply),
                                          static_cast<UINT>(replyLength), nullptr);
  if (error != 0) win32_backend::ReportMciFailure(command, error);
  return static_cast<int>(error);
}

}  // namespace platform
