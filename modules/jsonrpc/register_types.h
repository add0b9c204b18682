#ifndef ZARVO_JSONRPC_REGISTER_TYPES_H
#define ZARVO_JSONRPC_REGISTER_TYPES_H

// Registers JSONRPC.
void register_jsonrpc_types();

#endif // ZARVO_JSONRPC_REGISTER_TYPES_H
