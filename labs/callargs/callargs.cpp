// Calls a function with an integer and a character argument; watched in a
// debugger, prints nothing.
#include <cstdint>

int16_t iI = 0;
int16_t iRez = 0;

// noinline: the call, both parameters and iLocVar's frame stay to be followed.
__attribute__((noinline)) int16_t Fun(int16_t iPar1, signed char cPar2) {
    int16_t iLocVar;
    iLocVar = iPar1 + 3;
    return iLocVar + cPar2;
}

int main() {
    iI = 123;
    iRez = Fun(iI, 'U');
    return 0;
}
