#ifndef ZARVO_CLASS_DB_VERSION_H
#define ZARVO_CLASS_DB_VERSION_H

#include <cstdint>

// A count that moves on with every change to the registered classes and their method,
// property and constant tables: what a caller resolved through ClassDB still holds while
// the count, read before resolving, has not moved. Apart from class_db.h, so that the
// few callers that keep what they resolved include only this.
uint32_t class_db_tables_version();

#endif // ZARVO_CLASS_DB_VERSION_H
