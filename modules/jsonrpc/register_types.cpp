/*
 * Adds JSONRPC to the class registry through ClassDB's templated register_class.
 */
#include "modules/jsonrpc/register_types.h"

#include "core/class_db.h"
#include "modules/jsonrpc/jsonrpc.h"

void register_jsonrpc_types() {
	ClassDB::register_class<JSONRPC>();
}
