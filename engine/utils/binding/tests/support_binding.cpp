// The binding tests share the pump tests' target class and Core fixture.
#include "engine/utils/pumps/tests/support_pumps.cpp"
