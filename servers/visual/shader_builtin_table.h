#ifndef ZARVO_SHADER_BUILTIN_TABLE_H
#define ZARVO_SHADER_BUILTIN_TABLE_H

// The shading language's three shader modes as the rest of the engine sees them: per mode
// the processor functions a shader may define, the built-in variables each function sees
// (type, and whether a shader may only read them), whether it may discard, and the render
// modes a shader of that mode may declare; and the set of shader type names. Built once
// by the server registration and read-only until cleanup deletes it.

#include "core/map.h"
#include "core/set.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/vector.h"

class ShaderBuiltinTable {
public:
	// The codes of the shading language's data types that built-ins use.
	enum DataType : int32_t {
		TYPE_BOOL = 1,
		TYPE_INT = 5,
		TYPE_UINT = 9,
		TYPE_FLOAT = 13,
		TYPE_VEC2 = 14,
		TYPE_VEC3 = 15,
		TYPE_VEC4 = 16,
		TYPE_MAT4 = 19,
		TYPE_SAMPLER2D = 20,
	};

	struct ShaderBuiltinInfo {
		DataType type = TYPE_BOOL;
		bool constant = false; // Read-only: a shader may read it but not assign it.
	};

	struct ShaderFunctionInfo {
		Map<StringName, ShaderBuiltinInfo> built_ins;
		bool can_discard = false;
	};

	struct ShaderModeInfo {
		Map<StringName, ShaderFunctionInfo> functions;
		Vector<StringName> modes; // In insertion order: the visual shader graph offers them so.
	};

private:
	static ShaderBuiltinTable *singleton;

	Map<int, ShaderModeInfo> shader_modes;
	Set<String> shader_types;

	static void add(ShaderFunctionInfo &r_function, const char *p_name, DataType p_type, bool p_constant = false);

public:
	static ShaderBuiltinTable *get_singleton() { return singleton; }

	// The functions of a shader mode; a mode without an entry gets an empty one.
	Map<StringName, ShaderFunctionInfo> &get_functions(int p_mode) { return shader_modes[p_mode].functions; }
	const Vector<StringName> &get_modes(int p_mode) { return shader_modes[p_mode].modes; }
	const Set<String> &get_types() const { return shader_types; }

	ShaderBuiltinTable();
	~ShaderBuiltinTable();
};

#endif // ZARVO_SHADER_BUILTIN_TABLE_H
