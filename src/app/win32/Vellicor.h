#pragma once

namespace dm_main {
class Tdm;
}
class TfmMain;

namespace app {

class TApplication;

// The program's main block on Windows, from the suite units' start-up to their shut-down, on an
// application object that already exists. Returns the message loop's result.
int runVellicor(TApplication& application);

// The program-wide objects while runVellicor runs (null before and after).
dm_main::Tdm* dm();
TfmMain* fmMain();

} // namespace app
