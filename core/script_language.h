#ifndef ZARVO_SCRIPT_LANGUAGE_H
#define ZARVO_SCRIPT_LANGUAGE_H

// Scripts: resources that hold the code attached to objects, and the per-object state of
// an attached script. No language exists yet, so no script can be instanced; what exists
// is the shape through which objects reach their script: a script attached to an object
// can be recognised, named by its path and asked for an instance, and an object forwards
// calls, properties and notifications to its instance.

#include "core/resource.h"

class ScriptInstance;

class Script : public Resource {
	ZARVO_CLASS(Script, Resource);

public:
	// Whether instance_create can give an instance; a script without a language cannot.
	virtual bool can_instance() const { return false; }
	// A new instance for p_this, owned by that object; null when none can be made.
	virtual ScriptInstance *instance_create(Object *p_this) {
		(void)p_this;
		return nullptr;
	}
	virtual void get_script_signal_list(List<MethodSignature> *r_signals) const { (void)r_signals; }
};

// One code-completion proposal a script language hands to a text editor. A plain value:
// copies share the texts and take their own count of the icon.
struct CompletionOption {
	enum Kind : int32_t {
		KIND_PLAIN_TEXT = 9,
	};

	int32_t kind = KIND_PLAIN_TEXT;
	String display;
	String insert_text;
	Ref<Resource> icon;
	Variant default_value;

	CompletionOption() {}
	// A proposal whose shown and inserted texts are the same.
	CompletionOption(const String &p_text, int32_t p_kind) :
			kind(p_kind), display(p_text), insert_text(p_text) {}
};

// The state of one script attached to one object. The object owns it and deletes it with
// the engine allocator.
class ScriptInstance {
public:
	// True when the script took the property.
	virtual bool set(const StringName &p_name, const Variant &p_value) = 0;
	// True when the script answered for the property.
	virtual bool get(const StringName &p_name, Variant &r_ret) const = 0;
	virtual void get_property_list(List<PropertyInfo> *p_properties) const = 0;
	virtual bool has_method(const StringName &p_method) const = 0;
	virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) = 0;
	virtual void call_all_levels(const StringName &p_method, const Variant **p_args, int p_argcount) = 0;
	virtual void call_all_levels_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) = 0;
	// Told each notification after the object's class levels.
	virtual void notification(int p_notification) = 0;
	// The script's text form of its object; r_valid false when the script has none.
	virtual String to_string(bool *r_valid) {
		if (r_valid) {
			*r_valid = false;
		}
		return String();
	}
	// The script this is an instance of.
	virtual RefPtr get_script() const = 0;

	virtual ~ScriptInstance() {}
};

#endif // ZARVO_SCRIPT_LANGUAGE_H
