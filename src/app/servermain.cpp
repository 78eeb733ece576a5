// lobrana-server: the waiting room's engine without a desktop, as a service runs it.

#include "app/server.h"
#include "store/storepaths.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("lobrana-server %s\n", LOBRANA_VERSION);
        return 0;
    }
    UseOwnerOnlyFiles();
    return RunServer(argc, argv);
}
