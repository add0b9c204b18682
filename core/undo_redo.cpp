#include "core/undo_redo.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/os/os.h"

uint64_t UndoRedo::_get_ticks_msec() {
	OS *os = OS::get_singleton();
	return os ? os->get_ticks_msec() : 0;
}

void UndoRedo::create_action(const String &p_name, MergeMode p_mode) {
	const uint64_t ticks = _get_ticks_msec();

	if (action_level > 0) {
		// Only the outermost block names the action.
		action_level++;
		return;
	}

	// What the dropped sides kept alive is freed last, once this history is whole again:
	// a freed object's destructor may reach this history (or free it).
	List<UndoOperation> dropped;
	_pop_history_tail(dropped);

	if (p_mode != MERGE_DISABLE && !actions.empty() && actions[actions.size() - 1].name == p_name &&
			actions[actions.size() - 1].last_tick + MERGE_WINDOW_MSEC > ticks) {
		current_action = actions.size() - 2;
		UndoAction &last = actions.write_access[actions.size() - 1];
		if (p_mode == MERGE_ENDS) {
			// The do side of the earlier action is replaced: what it kept alive goes with it.
			for (const List<UndoOperation>::Element *E = last.do_ops.front(); E; E = E->next()) {
				dropped.push_back(E->get());
			}
			last.do_ops.clear();
		}
		last.last_tick = ticks;
		merge_mode = p_mode;
		merging = true;
	} else {
		UndoAction action;
		action.name = p_name;
		action.last_tick = ticks;
		actions.push_back(action);
		merge_mode = MERGE_DISABLE;
	}

	action_level++;
	_delete_reference_targets(dropped);
}

bool UndoRedo::_can_add(Object *p_object, const char *p_function) const {
	if (p_object == nullptr) {
		report_error(p_function, __FILE__, __LINE__, "Condition \"p_object == nullptr\" is true.");
		return false;
	}
	if (action_level <= 0) {
		report_error(p_function, __FILE__, __LINE__, "Condition \"action_level <= 0\" is true.");
		return false;
	}
	if ((current_action + 1) >= actions.size()) {
		report_error(p_function, __FILE__, __LINE__, "Condition \"(current_action + 1) >= actions.size()\" is true.");
		return false;
	}
	return true;
}

UndoRedo::UndoOperation UndoRedo::_make_operation(OperationType p_type, Object *p_object) const {
	UndoOperation op;
	op.type = p_type;
	op.object = p_object->get_instance_id();
	Reference *counted = Object::cast_to<Reference>(p_object);
	if (counted) {
		op.ref = Ref<Reference>(counted);
	}
	return op;
}

void UndoRedo::add_do_method(Object *p_object, const String &p_method, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	if (!_can_add(p_object, "add_do_method")) {
		return;
	}
	UndoOperation op = _make_operation(OPERATION_METHOD, p_object);
	op.name = p_method;
	const Variant *args[MAX_ARGS] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	for (int i = 0; i < MAX_ARGS; i++) {
		op.args[i] = *args[i];
	}
	actions.write_access[current_action + 1].do_ops.push_back(op);
}

void UndoRedo::add_undo_method(Object *p_object, const String &p_method, const Variant &p_arg1, const Variant &p_arg2,
		const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	if (!_can_add(p_object, "add_undo_method")) {
		return;
	}
	// A merge that keeps the ends keeps the first action's undo side.
	if (merge_mode == MERGE_ENDS) {
		return;
	}
	UndoOperation op = _make_operation(OPERATION_METHOD, p_object);
	op.name = p_method;
	const Variant *args[MAX_ARGS] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 };
	for (int i = 0; i < MAX_ARGS; i++) {
		op.args[i] = *args[i];
	}
	actions.write_access[current_action + 1].undo_ops.push_back(op);
}

void UndoRedo::add_do_property(Object *p_object, const String &p_property, const Variant &p_value) {
	if (!_can_add(p_object, "add_do_property")) {
		return;
	}
	UndoOperation op = _make_operation(OPERATION_PROPERTY, p_object);
	op.name = p_property;
	op.args[0] = p_value;
	actions.write_access[current_action + 1].do_ops.push_back(op);
}

void UndoRedo::add_undo_property(Object *p_object, const String &p_property, const Variant &p_value) {
	if (!_can_add(p_object, "add_undo_property")) {
		return;
	}
	if (merge_mode == MERGE_ENDS) {
		return;
	}
	UndoOperation op = _make_operation(OPERATION_PROPERTY, p_object);
	op.name = p_property;
	op.args[0] = p_value;
	actions.write_access[current_action + 1].undo_ops.push_back(op);
}

void UndoRedo::add_do_reference(Object *p_object) {
	if (!_can_add(p_object, "add_do_reference")) {
		return;
	}
	// The history would free the object it lives in while walking itself.
	ERR_FAIL_COND_MSG(p_object == this, "An UndoRedo cannot hold a reference to itself.");
	actions.write_access[current_action + 1].do_ops.push_back(_make_operation(OPERATION_REFERENCE, p_object));
}

void UndoRedo::add_undo_reference(Object *p_object) {
	if (!_can_add(p_object, "add_undo_reference")) {
		return;
	}
	ERR_FAIL_COND_MSG(p_object == this, "An UndoRedo cannot hold a reference to itself.");
	if (merge_mode == MERGE_ENDS) {
		return;
	}
	actions.write_access[current_action + 1].undo_ops.push_back(_make_operation(OPERATION_REFERENCE, p_object));
}

void UndoRedo::_delete_reference_targets(const List<UndoOperation> &p_ops) {
	for (const List<UndoOperation>::Element *E = p_ops.front(); E; E = E->next()) {
		const UndoOperation &op = E->get();
		if (op.type != OPERATION_REFERENCE) {
			continue;
		}
		// A counted target is released by the operation's own Ref when it is destroyed.
		if (op.ref.is_valid()) {
			continue;
		}
		Object *obj = ObjectDB::get_instance(op.object);
		if (!obj) {
			continue;
		}
		// Freeing an object that something else still owns (a node still in its tree)
		// would leave that owner with a dangling pointer: it is left to its owner.
		if (ownership_check && ownership_check(obj)) {
			WARN_PRINT("An object referenced by a discarded undo history step is still owned elsewhere; it is not freed.");
			continue;
		}
		free_object(obj);
	}
}

void UndoRedo::_pop_history_tail(List<UndoOperation> &r_dropped) {
	if (current_action == actions.size() - 1) {
		return;
	}
	for (int i = current_action + 1; i < actions.size(); i++) {
		for (const List<UndoOperation>::Element *E = actions[i].do_ops.front(); E; E = E->next()) {
			r_dropped.push_back(E->get());
		}
	}
	actions.resize(current_action + 1);
}

void UndoRedo::commit_action() {
	ERR_FAIL_COND(action_level <= 0);
	action_level--;
	if (action_level > 0) {
		return; // An outer block is still open.
	}

	if (merging) {
		// The merged entry is not a new position: redo's increase is taken back.
		version--;
		merging = false;
	}

	const ObjectID self = get_instance_id();
	committing++;
	redo();
	if (ObjectDB::get_instance(self)) {
		committing--;
	}
}

void UndoRedo::_process_operation_list(const List<UndoOperation> &p_ops) {
	// Operations run on a copy: a method they call may reshape this history (clear it,
	// start an action) and so destroy the list being walked.
	const List<UndoOperation> ops = p_ops;
	for (const List<UndoOperation>::Element *E = ops.front(); E; E = E->next()) {
		const UndoOperation &op = E->get();
		Object *obj = ObjectDB::get_instance(op.object);
		if (!obj) {
			continue; // The target was freed meanwhile.
		}

		switch (op.type) {
			case OPERATION_METHOD: {
				const Variant *argptrs[MAX_ARGS];
				int argc = 0;
				for (; argc < MAX_ARGS; argc++) {
					if (op.args[argc].get_type() == Variant::NIL) {
						break;
					}
					argptrs[argc] = &op.args[argc];
				}
				Variant::CallError ce;
				obj->call(StringName(op.name), argptrs, argc, ce);
				if (ce.error != Variant::CallError::CALL_OK) {
					// The call may have freed its target: it is described only while it lives.
					Object *still = ObjectDB::get_instance(op.object);
					if (still) {
						ERR_PRINT("Error calling method from signal '" + op.name +
								"': " + Variant::describe_call_error(still, StringName(op.name), argptrs, argc, ce));
					}
				}
			} break;
			case OPERATION_PROPERTY: {
				obj->set(StringName(op.name), op.args[0]);
			} break;
			case OPERATION_REFERENCE: {
			} break;
		}
	}
}

bool UndoRedo::redo() {
	ERR_FAIL_COND_V(action_level > 0, false);
	if ((current_action + 1) >= actions.size()) {
		return false;
	}
	current_action++;
	const ObjectID self = get_instance_id();
	_process_operation_list(actions[current_action].do_ops);
	// An operation may have freed this history (a do method "free" on it): it is not
	// touched again then.
	if (!ObjectDB::get_instance(self)) {
		return true;
	}
	version++;
	emit_signal("version_changed");
	return true;
}

bool UndoRedo::undo() {
	ERR_FAIL_COND_V(action_level > 0, false);
	if (current_action < 0) {
		return false;
	}
	const ObjectID self = get_instance_id();
	_process_operation_list(actions[current_action].undo_ops);
	if (!ObjectDB::get_instance(self)) {
		return true;
	}
	current_action--;
	version--;
	emit_signal("version_changed");
	return true;
}

void UndoRedo::clear_history(bool p_increase_version) {
	ERR_FAIL_COND(action_level > 0);
	// The history is emptied before any target is freed: a freed object's destructor may
	// reach this history again (clear it, or free it), and must find it already empty.
	const Vector<UndoAction> cleared = actions;
	const int32_t done = current_action;
	actions.clear();
	current_action = -1;
	const ObjectID self = get_instance_id();

	// The undone actions go first, as a new action would drop them; then the done ones
	// from the oldest, whose undo sides are no longer needed.
	for (int i = done + 1; i < cleared.size(); i++) {
		_delete_reference_targets(cleared[i].do_ops);
	}
	for (int i = 0; i <= done && i < cleared.size(); i++) {
		_delete_reference_targets(cleared[i].undo_ops);
	}
	if (!ObjectDB::get_instance(self)) {
		return;
	}

	if (p_increase_version) {
		version++;
		emit_signal("version_changed");
	}
}

String UndoRedo::get_current_action_name() const {
	ERR_FAIL_COND_V(action_level > 0, "");
	if (current_action < 0) {
		return String();
	}
	return actions[current_action].name;
}

bool UndoRedo::_check_method_call(const Variant **p_args, int p_argcount, Variant::CallError &r_error,
		Variant (&r_values)[MAX_ARGS]) {
	if (p_argcount < 2) {
		r_error.error = Variant::CallError::CALL_TOO_FEW_ARGUMENTS;
		r_error.detail = 2;
		return false;
	}
	if (p_args[0]->get_type() != Variant::OBJECT) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = 0;
		r_error.expected_type = Variant::OBJECT;
		return false;
	}
	if (p_args[1]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_INVALID_ARGUMENT;
		r_error.detail = 1;
		r_error.expected_type = Variant::STRING;
		return false;
	}
	r_error.error = Variant::CallError::CALL_OK;
	for (int i = 0; i < MAX_ARGS && i + 2 < p_argcount; i++) {
		r_values[i] = *p_args[i + 2];
	}
	return true;
}

Variant UndoRedo::_add_do_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	Variant values[MAX_ARGS];
	if (!_check_method_call(p_args, p_argcount, r_error, values)) {
		return Variant();
	}
	add_do_method(p_args[0]->get_validated_object(), *p_args[1], values[0], values[1], values[2], values[3], values[4]);
	return Variant();
}

Variant UndoRedo::_add_undo_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	Variant values[MAX_ARGS];
	if (!_check_method_call(p_args, p_argcount, r_error, values)) {
		return Variant();
	}
	add_undo_method(p_args[0]->get_validated_object(), *p_args[1], values[0], values[1], values[2], values[3],
			values[4]);
	return Variant();
}

UndoRedo::~UndoRedo() {
	clear_history();
}

void UndoRedo::register_methods() {
	ClassDB::bind_method("create_action", &UndoRedo::create_action, MERGE_DISABLE);
	ClassDB::bind_method("commit_action", &UndoRedo::commit_action);
	ClassDB::bind_method("is_commiting_action", &UndoRedo::is_commiting_action);

	const MethodSignature method_signature_do("add_do_method", PropertyInfo(Variant::OBJECT, "object"),
			PropertyInfo(Variant::STRING, "method"));
	ClassDB::bind_vararg_method<UndoRedo>("add_do_method", &UndoRedo::_add_do_method, method_signature_do);
	const MethodSignature method_signature_undo("add_undo_method", PropertyInfo(Variant::OBJECT, "object"),
			PropertyInfo(Variant::STRING, "method"));
	ClassDB::bind_vararg_method<UndoRedo>("add_undo_method", &UndoRedo::_add_undo_method, method_signature_undo);

	ClassDB::bind_method("add_do_property", &UndoRedo::add_do_property);
	ClassDB::bind_method("add_undo_property", &UndoRedo::add_undo_property);
	ClassDB::bind_method("add_do_reference", &UndoRedo::add_do_reference);
	ClassDB::bind_method("add_undo_reference", &UndoRedo::add_undo_reference);
	ClassDB::bind_method("clear_history", &UndoRedo::clear_history, true);
	ClassDB::bind_method("get_current_action_name", &UndoRedo::get_current_action_name);
	ClassDB::bind_method("has_undo", &UndoRedo::has_undo);
	ClassDB::bind_method("has_redo", &UndoRedo::has_redo);
	ClassDB::bind_method("get_version", &UndoRedo::get_version);
	ClassDB::bind_method("redo", &UndoRedo::redo);
	ClassDB::bind_method("undo", &UndoRedo::undo);

	ClassDB::add_signal(get_class_static(), MethodSignature("version_changed"));

	ClassDB::bind_integer_constant(get_class_static(), StringName(), "MERGE_DISABLE", MERGE_DISABLE);
	ClassDB::bind_integer_constant(get_class_static(), StringName(), "MERGE_ENDS", MERGE_ENDS);
	ClassDB::bind_integer_constant(get_class_static(), StringName(), "MERGE_ALL", MERGE_ALL);
}
