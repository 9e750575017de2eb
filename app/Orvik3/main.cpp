// The program's entry point.
#include "KvProfilerBinding.h"

int main(int, char**)
{
    return 0;
}
