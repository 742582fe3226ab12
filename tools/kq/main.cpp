#include "tools/kq/kqCommands.h"

int main(int argc, char** argv)
{
    return Vyx::Tools::runKq(argc, argv, stdout, stderr);
}
