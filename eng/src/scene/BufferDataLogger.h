// The buffer-data family (vertex and index data) logs under one logger,
// defined in BufferData.cpp.
#ifndef ENG_SRC_BUFFERDATALOGGER_H
#define ENG_SRC_BUFFERDATALOGGER_H

#include <eng/Logger>

namespace eng {
Logger& bufferDataLogger();
}

#endif
