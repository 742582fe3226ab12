#pragma once
// Start and stop of the online SDK. init(1) installs the debug C-heap back end as the memory
// hooks (other modes keep the hooks the setters installed), registers the crypto library's
// algorithms once (its tables are not locked, so this happens before any SDK thread runs)
// and closes the log-output list; quit destroys the singletons, reports leaks and empties
// the hooks. Log outputs are registered before init and removed after quit.
namespace zqCore {
void init(int mode);
void quit();
bool isStarted();
} // namespace zqCore
