#include "platform/headless/api/api.h"

#include "core/class_db.h"
#include "core/engine.h"
#include "platform/headless/api/java_class_wrapper.h"
#include "platform/headless/api/javascript.h"
#include "platform/headless/api/jni_singleton.h"

void register_java_bridge_classes() {
	// A wrapper made earlier (by an earlier registration) stays the singleton; a second
	// one would belong to nobody.
	if (!JavaClassWrapper::get_singleton()) {
		JavaClassWrapper *wrapper = new_object<JavaClassWrapper>();
		wrapper->post_initialize();
	}
	ClassDB::register_class<JNISingleton>();
	ClassDB::register_class<JavaClass>();
	ClassDB::register_class<JavaClassWrapper>();
	Engine *engine = Engine::get_singleton();
	if (engine) {
		engine->add_singleton(Engine::Singleton(StringName("JavaClassWrapper"), JavaClassWrapper::get_singleton()));
	}
}

void register_javascript_bridge_classes() {
	ClassDB::register_virtual_class<JavaScriptObject>();
	ClassDB::register_virtual_class<JavaScript>();
	JavaScript *javascript = new_object<JavaScript>();
	javascript->post_initialize();
	Engine *engine = Engine::get_singleton();
	if (engine) {
		engine->add_singleton(Engine::Singleton(StringName("JavaScript"), javascript));
	}
}
