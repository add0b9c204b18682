/*
 * Turns a noise resource into pixels and uploads them under one visual server RID that lives as
 * long as the object. Changes that affect the pixels, the noise's own changed signal included, go
 * to _queue_update, which defers a single _update_texture. That generates in place the first time;
 * later it starts the worker or, if one is still uncollected, marks another run as owed. The
 * worker's image returns through the message queue to _thread_done, and both routes end in
 * _apply_image.
 */
#include "modules/opensimplex/noise_texture.h"

#include "core/class_db.h"
#include "core/message_queue.h"
#include "servers/visual_server.h"

namespace {

VisualServer *vs() {
	return VisualServer::get_singleton();
}

// A private copy of a noise resource, so that a worker never reads contexts or fields the
// main thread may be rewriting.
Ref<OpenSimplexNoise> copy_of(const Ref<OpenSimplexNoise> &p_noise) {
	if (p_noise.is_null()) {
		return Ref<OpenSimplexNoise>();
	}
	Ref<OpenSimplexNoise> copy;
	copy.create_new();
	// The copy goes through the setters, so a seed other than the default also rebuilds its octave
	// contexts; the source's values passed the same checks and are accepted again.
	copy->set_seed(p_noise->get_seed());
	copy->set_octaves(p_noise->get_octaves());
	copy->set_period(p_noise->get_period());
	copy->set_persistence(p_noise->get_persistence());
	copy->set_lacunarity(p_noise->get_lacunarity());
	return copy;
}

} // namespace

void NoiseTexture::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_width", &NoiseTexture::set_width);
	ClassDB::bind_method("set_height", &NoiseTexture::set_height);
	ClassDB::bind_method("set_noise", &NoiseTexture::set_noise);
	ClassDB::bind_method("get_noise", &NoiseTexture::get_noise);
	ClassDB::bind_method("set_seamless", &NoiseTexture::set_seamless);
	ClassDB::bind_method("get_seamless", &NoiseTexture::get_seamless);
	ClassDB::bind_method("set_as_normalmap", &NoiseTexture::set_as_normalmap);
	ClassDB::bind_method("is_normalmap", &NoiseTexture::is_normalmap);
	ClassDB::bind_method("set_bump_strength", &NoiseTexture::set_bump_strength);
	ClassDB::bind_method("get_bump_strength", &NoiseTexture::get_bump_strength);
	// call_deferred, the noise's signal and the worker's queued call reach _update_texture,
	// _queue_update and _thread_done by name, so they have to stay bound under these names.
	ClassDB::bind_method("_update_texture", &NoiseTexture::_update_texture);
	ClassDB::bind_method("_queue_update", &NoiseTexture::_queue_update);
	ClassDB::bind_method("_generate_texture", &NoiseTexture::_generate_texture);
	ClassDB::bind_method("_thread_done", &NoiseTexture::_thread_done);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "width", PROPERTY_HINT_RANGE, "1,2048,1,or_greater"), "set_width",
			"get_width");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "height", PROPERTY_HINT_RANGE, "1,2048,1,or_greater"), "set_height",
			"get_height");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "seamless"), "set_seamless", "get_seamless");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "as_normalmap"), "set_as_normalmap", "is_normalmap");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bump_strength", PROPERTY_HINT_RANGE, "0,32,0.1,or_greater"),
			"set_bump_strength", "get_bump_strength");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "noise", PROPERTY_HINT_RESOURCE_TYPE, "OpenSimplexNoise"),
			"set_noise", "get_noise");
}

NoiseTexture::NoiseTexture() {
	texture_rid = vs()->texture_create();
	_queue_update();
}

NoiseTexture::~NoiseTexture() {
	vs()->free(texture_rid);
	// A worker still generating is joined; the _thread_done it queued finds no object.
	if (generator_thread.is_started()) {
		generator_thread.wait_to_finish();
	}
	// Dropped only after the join, because a running worker still reads worker_settings.
	noise.unref();
	worker_settings = Settings();
	generated_image.unref();
}

void NoiseTexture::validate_property(PropertyInfo &p_property) const {
	if (p_property.name == "bump_strength" && !as_normalmap) {
		p_property.usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	}
	Texture::validate_property(p_property);
}

// Setting width, height and noise in a row costs one generation, not three: the first call queues,
// the others return early until _update_texture clears the flag.
void NoiseTexture::_queue_update() {
	if (update_pending) {
		return;
	}
	update_pending = true;
	call_deferred("_update_texture");
}

NoiseTexture::Settings NoiseTexture::current_settings() const {
	Settings settings;
	settings.noise = noise;
	settings.width = width;
	settings.height = height;
	settings.seamless = seamless;
	settings.as_normalmap = as_normalmap;
	settings.bump_strength = bump_strength;
	return settings;
}

// Reads nothing but p_settings, which lets the main thread and the worker share it. Without a
// noise the result is null, which _apply_image accepts.
Ref<Image> NoiseTexture::generate(const Settings &p_settings) {
	if (p_settings.noise.is_null()) {
		return Ref<Image>();
	}
	// Seamless images are square: height plays no part.
	Ref<Image> image = p_settings.seamless ? p_settings.noise->get_seamless_image(p_settings.width) :
											  p_settings.noise->get_image(p_settings.width, p_settings.height);
	if (p_settings.as_normalmap) {
		image->bumpmap_to_normalmap(p_settings.bump_strength);
	}
	return image;
}

Ref<Image> NoiseTexture::_generate_texture() {
	return generate(current_settings());
}

void NoiseTexture::_generate_in_worker(void *p_texture) {
	NoiseTexture *texture = static_cast<NoiseTexture *>(p_texture);
	const Ref<Image> image = generate(texture->worker_settings);
	// Always one argument, a null image too, so that _thread_done runs after every worker.
	const Variant result = image;
	const Variant *args[1] = { &result };
	MessageQueue::get_singleton()->push_call(texture->get_instance_id(), "_thread_done", args, 1);
}

void NoiseTexture::start_worker() {
	Settings settings = current_settings();
	settings.noise = copy_of(noise);
	// The snapshot must be complete before the thread starts, since the worker reads it without a
	// lock.
	worker_settings = settings;
	Thread::Settings thread_settings;
	thread_settings.priority = Thread::PRIORITY_NORMAL;
	generator_thread.start(&NoiseTexture::_generate_in_worker, this, thread_settings);
	regen_pending = false;
}

void NoiseTexture::_update_texture() {
	// Generating the first image right here means a noise that is already set has its pixels
	// uploaded when this call returns, at the cost of blocking the main thread meanwhile.
	if (first_update) {
		first_update = false;
		_apply_image(_generate_texture());
	} else if (!generator_thread.is_started()) {
		start_worker();
	} else {
		// However many changes arrive during one run, they leave a single flag, and one further
		// run with the latest settings covers them.
		regen_pending = true;
	}
	update_pending = false;
}

void NoiseTexture::_thread_done(const Ref<Image> &p_image) {
	_apply_image(p_image);
	// The join has to precede start_worker, which reuses the same Thread object and overwrites the
	// snapshot.
	generator_thread.wait_to_finish();
	worker_settings = Settings();
	if (regen_pending) {
		start_worker();
	}
}

void NoiseTexture::_apply_image(const Ref<Image> &p_image) {
	// A null image replaces what get_data returns but leaves the server's texture as it was;
	// listeners are told either way.
	generated_image = p_image;
	if (p_image.is_valid()) {
		// Sized as the image that was made: a seamless image is width x width whatever the
		// height property says, and the server must not be told otherwise.
		vs()->texture_allocate(texture_rid, p_image->get_width(), p_image->get_height(), 0, p_image->get_format(),
				VisualServer::TEXTURE_TYPE_2D, flags);
		vs()->texture_set_data(texture_rid, p_image);
	}
	emit_changed();
}

void NoiseTexture::set_width(int p_width) {
	if (p_width == width) {
		return;
	}
	width = p_width;
	_queue_update();
}

void NoiseTexture::set_height(int p_height) {
	if (p_height == height) {
		return;
	}
	height = p_height;
	_queue_update();
}

void NoiseTexture::set_seamless(bool p_seamless) {
	if (p_seamless == seamless) {
		return;
	}
	seamless = p_seamless;
	_queue_update();
}

void NoiseTexture::set_as_normalmap(bool p_as_normalmap) {
	if (p_as_normalmap == as_normalmap) {
		return;
	}
	as_normalmap = p_as_normalmap;
	_queue_update();
}

void NoiseTexture::set_bump_strength(float p_bump_strength) {
	if (p_bump_strength == bump_strength) {
		return;
	}
	bump_strength = p_bump_strength;
	// The strength matters only to normal maps, so a grey-scale texture just remembers it.
	if (as_normalmap) {
		_queue_update();
	}
}

void NoiseTexture::set_noise(const Ref<OpenSimplexNoise> &p_noise) {
	if (p_noise == noise) {
		return;
	}
	if (noise.is_valid()) {
		// Otherwise edits to the noise left behind would go on regenerating this texture.
		noise->disconnect("changed", this, "_queue_update");
	}
	noise = p_noise;
	if (noise.is_valid()) {
		noise->connect("changed", this, "_queue_update");
	}
	_queue_update();
}

// Flags do not enter into the generated pixels, so they are sent at once with no regeneration;
// _apply_image passes them again when it allocates.
void NoiseTexture::set_flags(uint32_t p_flags) {
	flags = p_flags;
	vs()->texture_set_flags(texture_rid, flags);
}
