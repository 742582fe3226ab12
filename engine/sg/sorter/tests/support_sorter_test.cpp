// The sorter's tests share the attribute-stack fixture.
#include "engine/sg/stacks/tests/support_stack_test.cpp"
