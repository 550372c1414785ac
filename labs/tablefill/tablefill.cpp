// Fills a table by a two-branch formula; watched in a debugger, prints nothing.
#include <cstdint>

int16_t i = 0;
signed char cMas[10] = {0};

int main() {
    for (i = 0; i < 9; i++) {
        if (i < 4)
            cMas[i] = i * 13 + 7;
        else
            cMas[i] = i * 25 / 3;
    }
    return 0;
}
