// lobrana-server: the waiting room's engine without a desktop, as a service runs it.

#include "app/server.h"
#include "store/storepaths.h"

int main(int argc, char** argv) {
    UseOwnerOnlyFiles();
    return RunServer(argc, argv);
}
