#ifndef ZARVO_UNDO_REDO_H
#define ZARVO_UNDO_REDO_H

// A linear history of actions, each recorded as the operations that do it and the ones
// that undo it. Targets are held by instance id, so an operation whose target has been
// freed is skipped; counted targets are also held by a Ref, so the history keeps them
// alive. Actions are built in nested create_action / commit_action blocks, and committing
// performs the action. Consecutive actions of one name within 800 ms may merge into one
// history entry.

#include "core/list.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/vector.h"

class UndoRedo : public Object {
	ZARVO_CLASS(UndoRedo, Object);

public:
	enum MergeMode : int {
		MERGE_DISABLE = 0,
		MERGE_ENDS = 1,
		MERGE_ALL = 2,
	};

	// Answers whether something other than the history owns an object (a node in a tree,
	// for example). A reference operation's target that is not counted is freed when its
	// side leaves the history only when this says it is unowned. The layer that owns such
	// objects installs it; with none installed, core knows no owner and every such target
	// counts as unowned.
	typedef bool (*OwnershipCheck)(Object *p_object);
	static void set_ownership_check(OwnershipCheck p_check) { ownership_check = p_check; }
	static OwnershipCheck get_ownership_check() { return ownership_check; }

private:
	enum OperationType {
		OPERATION_METHOD = 0,
		OPERATION_PROPERTY = 1,
		OPERATION_REFERENCE = 2,
	};

	enum {
		MAX_ARGS = 5,
		// Actions of one name created closer together than this may merge.
		MERGE_WINDOW_MSEC = 800,
	};

	struct UndoOperation {
		OperationType type = OPERATION_METHOD;
		Ref<Reference> ref;
		ObjectID object = 0;
		String name;
		Variant args[MAX_ARGS];
	};

	struct UndoAction {
		String name;
		List<UndoOperation> do_ops;
		List<UndoOperation> undo_ops;
		uint64_t last_tick = 0;
	};

	inline static OwnershipCheck ownership_check = nullptr;

	Vector<UndoAction> actions;
	int32_t current_action = -1;
	int32_t action_level = 0;
	MergeMode merge_mode = MERGE_DISABLE;
	bool merging = false;
	uint64_t version = 1;
	int32_t committing = 0;

	// Drops the undone actions, handing their do sides to the caller, who frees what they
	// kept alive once the history is whole again.
	void _pop_history_tail(List<UndoOperation> &r_dropped);
	static void _delete_reference_targets(const List<UndoOperation> &p_ops);
	void _process_operation_list(const List<UndoOperation> &p_ops);
	// The checks every adder shares: true when the operation may be added.
	bool _can_add(Object *p_object, const char *p_function) const;
	UndoOperation _make_operation(OperationType p_type, Object *p_object) const;
	static uint64_t _get_ticks_msec();

	Variant _add_do_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	Variant _add_undo_method(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	// The checks of the script-facing method adders; false with r_error filled in.
	static bool _check_method_call(const Variant **p_args, int p_argcount, Variant::CallError &r_error,
			Variant (&r_values)[MAX_ARGS]);

protected:
	static void register_methods();

public:
	void create_action(const String &p_name = String(), MergeMode p_mode = MERGE_DISABLE);
	void commit_action();
	bool is_commiting_action() const { return committing > 0; }

	void add_do_method(Object *p_object, const String &p_method, const Variant &p_arg1 = Variant(),
			const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
			const Variant &p_arg5 = Variant());
	void add_undo_method(Object *p_object, const String &p_method, const Variant &p_arg1 = Variant(),
			const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
			const Variant &p_arg5 = Variant());
	void add_do_property(Object *p_object, const String &p_property, const Variant &p_value);
	void add_undo_property(Object *p_object, const String &p_property, const Variant &p_value);
	// Ties the object's life to the do side: it is freed when that side leaves the history.
	void add_do_reference(Object *p_object);
	// Ties the object's life to the undo side.
	void add_undo_reference(Object *p_object);

	void clear_history(bool p_increase_version = true);
	String get_current_action_name() const;
	bool has_undo() const { return current_action >= 0; }
	bool has_redo() const { return (current_action + 1) < actions.size(); }
	uint64_t get_version() const { return version; }

	bool redo();
	bool undo();

	UndoRedo() {}
	~UndoRedo() override;
};

#endif // ZARVO_UNDO_REDO_H
