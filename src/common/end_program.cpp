/*
 * Media controls stop first, then the toolkit shuts down, then the process exits with 0.
 */
#include "common/end_program.h"

#include "platform/media_controls.h"
#include "platform/toolkit.h"

void EndProgram() {
  platform::StopMediaControls();
  platform::ShutdownToolkit();
  platform::ExitProgram(0);
}
