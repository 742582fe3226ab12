#pragma once
// tunelark's commands, each given the whole command line (argv[1] is the command's word).
namespace Vyx::App {

int listClasses(int argc, char** argv);   // classes [--all] [NAME...]
int runFrames(int argc, char** argv);     // run
int playHeadless(int argc, char** argv);  // --headless
int playWindow(int argc, char** argv);    // --window
int checkDisplay();                       // --window --check-display
int playShell(int argc, char** argv);     // --window --shell
int runOnline(int argc, char** argv);     // online
int drawScene(int argc, char** argv);     // scene --venue NAME --png OUT
int saveStore(int argc, char** argv);     // savestore dump DIR

} // namespace Vyx::App
