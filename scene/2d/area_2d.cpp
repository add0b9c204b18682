#include "scene/2d/area_2d.h"

#include "core/class_db.h"
#include "scene/audio/audio_stream_player.h"

StringName Area2D::get_audio_bus_name() const {
	return audio_player_bus_or_master(audio_bus);
}

void Area2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_audio_bus_override", &Area2D::set_audio_bus_override);
	ClassDB::bind_method("is_overriding_audio_bus", &Area2D::is_overriding_audio_bus);
	ClassDB::bind_method("set_audio_bus_name", &Area2D::set_audio_bus_name);
	ClassDB::bind_method("get_audio_bus_name", &Area2D::get_audio_bus_name);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "audio_bus_override"), "set_audio_bus_override",
			"is_overriding_audio_bus");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "audio_bus_name", PROPERTY_HINT_ENUM, ""),
			"set_audio_bus_name", "get_audio_bus_name");
}
