#pragma once
// A scripted run for taking pictures of the main window (tools/screenshots): with the environment
// variable QBL_SCREENSHOT_DIR set, the first activation connects both panels, opens Shop on the
// left and ShopNext on the right, compares the first procedure whose scripts differ (or the one
// QBL_SCREENSHOT_OBJECT names) and saves PNGs of the window at its start-up size and maximised
// into that folder, then ends the program. Without the variable nothing of this runs.

class frmMain;

bool ScreenshotRunRequested();
void RunScreenshotScript(frmMain *window);
