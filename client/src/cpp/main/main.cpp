/*
 * The process exit code is whatever ClientMain's run() returns.
 */
#include "client/ClientMain.h"

int main(int argc, char* argv[]) {
    return GameClient::ClientMain(argc, argv).run();
}
