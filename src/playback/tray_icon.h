// Hiding the minimized main window to the notification area and bringing it back.
#pragma once

void HideToTray();
void RestoreFromTray();
