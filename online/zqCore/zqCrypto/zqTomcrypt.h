#pragma once
// libtomcrypt with libtommath as its big-number back end. Debian's headers leave the
// back end's declaration off unless asked.
#ifndef LTM_DESC
#define LTM_DESC
#endif
#include <tomcrypt.h>
