/*
 * Creates the visual script language, registers it and its classes, and takes it down again at
 * shutdown. Start-up runs in a fixed order: the language object, its entry in the language
 * registry, the script file hint, the classes, and last the node families, which are handed the
 * language. Shutdown relies on the file's single static pointer, which tells whether start-up here
 * made the object and so whether it has to be freed.
 */
#include "modules/visual_script/register_types.h"

#include "core/class_db.h"
#include "core/os/memory.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "modules/visual_script/visual_script_yield_nodes.h"

// Owned by this file: set only by register_visual_script_types, and freed and reset by
// unregister_visual_script_types.
static VisualScriptLanguage *visual_script_language = nullptr;

void register_visual_script_types() {
	// A repeated call changes nothing. If a language object already exists from elsewhere, the
	// static pointer stays null, so the unregister function will not free an object that was not
	// made here.
	if (visual_script_language || VisualScriptLanguage::get_singleton()) {
		return; // One language object serves the process.
	}
	visual_script_language = new_object<VisualScriptLanguage>();
	// Has to come before the file hint below, which covers the languages registered so far;
	// otherwise visual script's own files would be missing from it.
	ScriptLanguageRegistry::register_language(visual_script_language);
	// The node classes that name a base script describe the files of the languages
	// registered by now, also when their members are bound later.
	visual_script_language->keep_script_file_hint();

	// In the order of the class table; node classes still to come join it in place.
	ClassDB::register_class<VisualScript>();
	ClassDB::register_virtual_class<VisualScriptNode>();
	ClassDB::register_class<VisualScriptFunctionState>();
	ClassDB::register_class<VisualScriptFunction>();
	ClassDB::register_virtual_class<VisualScriptLists>();
	ClassDB::register_class<VisualScriptComposeArray>();
	ClassDB::register_class<VisualScriptOperator>();
	ClassDB::register_class<VisualScriptVariableSet>();
	ClassDB::register_class<VisualScriptVariableGet>();
	ClassDB::register_class<VisualScriptConstant>();
	ClassDB::register_class<VisualScriptIndexGet>();
	ClassDB::register_class<VisualScriptIndexSet>();
	ClassDB::register_class<VisualScriptGlobalConstant>();
	ClassDB::register_class<VisualScriptClassConstant>();
	ClassDB::register_class<VisualScriptMathConstant>();
	ClassDB::register_class<VisualScriptBasicTypeConstant>();
	ClassDB::register_class<VisualScriptEngineSingleton>();
	ClassDB::register_class<VisualScriptSceneNode>();
	ClassDB::register_class<VisualScriptSceneTree>();
	ClassDB::register_class<VisualScriptResourcePath>();
	ClassDB::register_class<VisualScriptSelf>();
	ClassDB::register_class<VisualScriptCustomNode>();
	ClassDB::register_class<VisualScriptSubCall>();
	ClassDB::register_class<VisualScriptComment>();
	ClassDB::register_class<VisualScriptConstructor>();
	ClassDB::register_class<VisualScriptLocalVar>();
	ClassDB::register_class<VisualScriptLocalVarSet>();
	ClassDB::register_class<VisualScriptInputAction>();
	ClassDB::register_class<VisualScriptDeconstruct>();
	ClassDB::register_class<VisualScriptPreload>();
	ClassDB::register_class<VisualScriptTypeCast>();
	ClassDB::register_class<VisualScriptFunctionCall>();
	ClassDB::register_class<VisualScriptPropertySet>();
	ClassDB::register_class<VisualScriptPropertyGet>();
	ClassDB::register_class<VisualScriptEmitSignal>();
	ClassDB::register_class<VisualScriptReturn>();
	ClassDB::register_class<VisualScriptCondition>();
	ClassDB::register_class<VisualScriptWhile>();
	ClassDB::register_class<VisualScriptIterator>();
	ClassDB::register_class<VisualScriptSequence>();
	ClassDB::register_class<VisualScriptSwitch>();
	ClassDB::register_class<VisualScriptSelect>();
	ClassDB::register_class<VisualScriptYield>();
	ClassDB::register_class<VisualScriptYieldSignal>();
	ClassDB::register_class<VisualScriptBuiltinFunc>();
	ClassDB::register_class<VisualScriptExpression>();

	// The node families' paths, in the language's order of families.
	register_visual_script_nodes(visual_script_language);
	// Like its neighbours, this call receives the language object, so it cannot move above the
	// creation of that object. Swapping the calls would change the order of the families.
	register_visual_script_func_nodes(visual_script_language);
	register_builtin_function_nodes(visual_script_language);
	register_flow_control_nodes(visual_script_language);
	register_visual_script_yield_nodes(visual_script_language);
	register_expression_node(visual_script_language);
}

// Undoes the start-up and may be called without one, or twice: a null pointer means there is
// nothing to take down.
void unregister_visual_script_types() {
	if (!visual_script_language) {
		return;
	}
	// The constructor map is static data of its class and would outlast the language object, so it
	// is emptied separately.
	VisualScriptConstructor::clear_constructor_map();
	// Leaves the registry before the object is freed, so that the registry is not left with a
	// pointer to freed memory.
	ScriptLanguageRegistry::unregister_language(visual_script_language);
	free_object(visual_script_language);
	// Makes a second call stop at the check above instead of freeing the object again.
	visual_script_language = nullptr;
}
