/*
 * Feeds the visual server a background texture and a radiance edge, either from a texture handed
 * in or from an image painted on the CPU. For the painted kind, a setter stores its value under
 * state_mutex and queues a single _update_sky call, however many changes follow. The first update
 * renders in place; later ones copy the parameters and render on a worker thread, which posts the
 * image back through the message queue to _thread_done. That call uploads the image, pushes the
 * texture to the sky, joins the worker and starts another render if changes came in meanwhile. The
 * texture and sky RIDs stay the same throughout; only the texture's contents are replaced.
 */
#include "scene/resources/sky.h"

#include <cmath>
#include <vector>

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/image_codec.h"
#include "core/math/math_funcs.h"
#include "core/math/vector3.h"
#include "core/message_queue.h"
#include "core/pool_vector.h"
#include "servers/visual_server.h"

// ---- Sky ----

namespace {

// Indexed by RadianceSize, so the entries must follow the enum's order: RADIANCE_SIZE_128 is 2 and
// gives 128. An enum value added without an entry here would read as 0.
const int radiance_edges[Sky::RADIANCE_SIZE_MAX] = { 32, 64, 128, 256, 512, 1024, 2048 };
// Indexed by TextureSize. An entry left out would be 0, which render_sky_image refuses.
const int texture_widths[ProceduralSky::TEXTURE_SIZE_MAX] = { 256, 512, 1024, 2048, 4096 };

} // namespace

void Sky::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_radiance_size", &Sky::set_radiance_size);
	ClassDB::bind_method("get_radiance_size", &Sky::get_radiance_size);
	// The editor offers the first five; the setter takes all seven.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "radiance_size", PROPERTY_HINT_ENUM, "32,64,128,256,512"),
			"set_radiance_size", "get_radiance_size");
	// In enum order, with the MAX name last: the loop below runs up to and including
	// RADIANCE_SIZE_MAX, so it needs eight names for seven sizes.
	const char *const names[] = { "RADIANCE_SIZE_32", "RADIANCE_SIZE_64", "RADIANCE_SIZE_128", "RADIANCE_SIZE_256",
		"RADIANCE_SIZE_512", "RADIANCE_SIZE_1024", "RADIANCE_SIZE_2048", "RADIANCE_SIZE_MAX" };
	for (int i = 0; i <= RADIANCE_SIZE_MAX; i++) {
		ClassDB::bind_integer_constant(cls, "RadianceSize", names[i], i);
	}
}

// Looks up without a range check, relying on set_radiance_size to refuse values outside the table.
int Sky::get_radiance_edge() const {
	return radiance_edges[radiance_size];
}

// The lock is held across update_radiance, which takes none itself in either sky class. A
// procedural sky with an update pending sends nothing here; the new edge then goes out with the
// render that follows.
void Sky::set_radiance_size(RadianceSize p_size) {
	ERR_FAIL_INDEX(p_size, RADIANCE_SIZE_MAX);
	MutexLock lock(state_mutex);
	radiance_size = p_size;
	update_radiance();
}

// ---- PanoramaSky ----

void PanoramaSky::register_methods() {
	ClassDB::bind_method("set_panorama", &PanoramaSky::set_panorama);
	ClassDB::bind_method("get_panorama", &PanoramaSky::get_panorama);
	ClassDB::add_property(get_class_static(),
			PropertyInfo(Variant::OBJECT, "panorama", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_panorama",
			"get_panorama");
}

// Setting the same texture again still sends it to the server. Clearing has to be done here, with
// an empty RID and edge 0, because update_radiance does nothing without a panorama.
void PanoramaSky::set_panorama(const Ref<Texture> &p_panorama) {
	if (panorama != p_panorama) {
		panorama = p_panorama;
	}
	if (panorama.is_valid()) {
		update_radiance();
	} else if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->sky_set_texture(sky_rid, RID(), 0);
	}
}

// A radiance size set before there is a panorama sends nothing; the edge is read again when
// set_panorama gets a texture.
void PanoramaSky::update_radiance() {
	if (panorama.is_valid() && VisualServer::get_singleton()) {
		VisualServer::get_singleton()->sky_set_texture(sky_rid, panorama->get_rid(), get_radiance_edge());
	}
}

PanoramaSky::PanoramaSky() {
	if (VisualServer::get_singleton()) {
		sky_rid = VisualServer::get_singleton()->sky_create();
	}
}

PanoramaSky::~PanoramaSky() {
	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->free(sky_rid);
	}
	panorama.unref();
}

// ---- ProceduralSky: rendering ----

namespace {

// The standard sRGB decoding: a straight line near black, a 2.4 power above it. The factors are
// 1/12.92 and 1/1.055; an input of 0.5 gives about 0.214. Negative input stays on the straight
// line, so the power never sees a negative base.
float srgb_to_linear(float p_value) {
	const double x = p_value;
	if (x < 0.04045) {
		return float(x * 0.07739938080495357);
	}
	return float(std::pow((x + 0.055) * 0.9478672985781991, 2.4));
}

Color to_linear(const Color &p_color) {
	return Color(srgb_to_linear(p_color.r), srgb_to_linear(p_color.g), srgb_to_linear(p_color.b), p_color.a);
}

// from + (to - from) * t on red, green and blue, then times the energy.
Color gradient(const Color &p_from, const Color &p_to, double p_t, float p_energy) {
	const float t = float(p_t);
	return Color((p_from.r + (p_to.r - p_from.r) * t) * p_energy, (p_from.g + (p_to.g - p_from.g) * t) * p_energy,
			(p_from.b + (p_to.b - p_from.b) * t) * p_energy, 1.0f);
}

// The dot product of two unit vectors can round to just past 1, where std::acos would return NaN;
// clamping gives 0 or pi instead.
double acos_clamped(float p_value) {
	double v = p_value;
	if (v < -1.0) {
		v = -1.0;
	} else if (v > 1.0) {
		v = 1.0;
	}
	return std::acos(v);
}

// Writes the lowest byte first whatever the host's byte order: 0x11223344 is stored as 44 33 22
// 11.
void store_word(uint8_t *p_dst, uint32_t p_word) {
	p_dst[0] = uint8_t(p_word);
	p_dst[1] = uint8_t(p_word >> 8);
	p_dst[2] = uint8_t(p_word >> 16);
	p_dst[3] = uint8_t(p_word >> 24);
}

} // namespace

// An unknown size gives 0, which render_sky_image turns into a null image.
int ProceduralSky::get_texture_width(TextureSize p_size) {
	ERR_FAIL_INDEX_V(p_size, TEXTURE_SIZE_MAX, 0);
	return texture_widths[p_size];
}

// Turns each pixel into a direction, colours it by its angle from the zenith, then mixes in the
// sun. It touches nothing but its argument and its own buffers, which is what lets the worker run
// it without the lock; the caller must keep the parameters unchanged until it returns.
Ref<Image> ProceduralSky::render_sky_image(const Parameters &p) {
	const int w = get_texture_width(p.texture_size);
	ERR_FAIL_COND_V(w == 0, Ref<Image>());
	// The image spans 360 degrees across and 180 down, so it is twice as wide as high: 1024 by 512
	// for the default size.
	const int h = w / 2;

	PoolVector<uint8_t> data;
	data.resize(w * h * 4);
	PoolVector<uint8_t>::Write write = data.write();
	uint8_t *pixels = write.ptr();

	// The four gradient colours are converted once, before the loops, so that the blending is done
	// on linear values.
	const Color sky_top = to_linear(p.sky_top_color);
	const Color sky_horizon = to_linear(p.sky_horizon_color);
	const Color ground_bottom = to_linear(p.ground_bottom_color);
	const Color ground_horizon = to_linear(p.ground_horizon_color);
	// The energy is multiplied in here because the sun blend below, unlike gradient(), has no
	// energy factor.
	const Color sun_linear(p.sun_color.r * p.sun_energy, p.sun_color.g * p.sun_energy, p.sun_color.b * p.sun_energy, 1.0f);

	const float latitude = float(double(p.sun_latitude) * Math_PI / 180.0);
	const float longitude = float(double(p.sun_longitude) * Math_PI / 180.0);
	// Uses the same axes as the pixel directions below, so the longitude matches a column's
	// azimuth and the latitude is the height above the horizon. Longitude 0 lies on the image's
	// left edge, 90 a quarter of the way across; the default latitude of 35 gives about (0, 0.574,
	// -0.819).
	Vector3 sun(-Math::cos(latitude) * Math::sin(longitude), Math::sin(latitude),
			-Math::cos(latitude) * Math::cos(longitude));
	sun.normalize();

	// Past the larger of the two angles the sun leaves a pixel alone; a dot product well
	// below that angle's cosine skips the second arc cosine. The margin dwarfs the error
	// of acos, so no pixel near the edge is skipped by mistake.
	const double sun_reach = MAX(double(p.sun_angle_min), double(p.sun_angle_max));
	const bool sun_can_skip = sun_reach < 180.0;
	// With the default reach of 100 degrees the bound is about -0.174. From 180 degrees on the
	// cosine rises again, so 270 would give a bound near 0 and drop pixels the sun does reach; the
	// skip is therefore turned off.
	const double sun_skip_below = sun_can_skip ? std::cos(sun_reach * Math_PI / 180.0) - 1e-6 : -2.0;
	// Used as a divisor only where the angle is at least the minimum and below the maximum, so it
	// is positive there even though the two settings may be equal or reversed.
	const double sun_span = double(p.sun_angle_max) - double(p.sun_angle_min);

	// The polar angle of a pixel's direction depends on its row; the sine and cosine of
	// the azimuth on its column.
	std::vector<float> column_sin(w), column_cos(w);
	for (int i = 0; i < w; i++) {
		// Dividing by w - 1 puts the last column at a full turn, the same direction as the first.
		// The smallest width is 256, so the divisor is never 0.
		const float u = float(i) / float(w - 1);
		const float phi = float(double(u) * Math_TAU);
		column_sin[i] = Math::sin(phi);
		column_cos[i] = Math::cos(phi);
	}

	for (int j = 0; j < h; j++) {
		// Row 0 looks straight up and the last row straight down. The height is even, so the
		// horizon falls between the two middle rows: 255 and 256 of 512.
		const float v = float(j) / float(h - 1);
		const float theta = float(double(v) * Math_PI);
		const float sin_theta = Math::sin(theta);
		const float cos_theta = Math::cos(theta);
		uint8_t *row = pixels + size_t(j) * size_t(w) * 4;

		// A row's directions differ in their height only by rounding: the gradient colour
		// and its encoding are kept for the last height and colour seen.
		float last_height = NAN;
		Color last_gradient;
		// No colour with non-negative channels equals this one, so the first pixel of a row is
		// encoded.
		Color last_encoded(-1, -1, -1);
		uint32_t last_word = 0;

		for (int i = 0; i < w; i++) {
			Vector3 n(-column_sin[i] * sin_theta, cos_theta, -column_cos[i] * sin_theta);
			n.normalize();

			Color color;
			// last_height starts as NaN, which equals nothing, so the first pixel of a row
			// computes its gradient.
			if (n.y == last_height) {
				color = last_gradient;
			} else {
				const double a = acos_clamped(n.y);
				if (n.y < 0) {
					// Below the horizon the angle runs from pi/2 to pi, so c goes from 0 at the
					// horizon to 1 straight down.
					const double c = (a - Math_PI * 0.5) / (Math_PI * 0.5);
					color = gradient(ground_horizon, ground_bottom, Math::ease(c, p.ground_curve), p.ground_energy);
				} else {
					// Here c is 0 at the zenith and 1 at the horizon, while the gradient starts
					// from the horizon colour, hence 1 - c below. At 60 degrees from the zenith c
					// is 0.667 and the easing gets 0.333.
					const double c = a / (Math_PI * 0.5);
					color = gradient(sky_horizon, sky_top, Math::ease(1.0 - c, p.sky_curve), p.sky_energy);
				}
				last_height = n.y;
				// Kept before the sun is mixed in, since the sun's share changes from column to
				// column while the gradient does not.
				last_gradient = color;
			}

			// The sun is painted on the sky half only; ground pixels keep their plain gradient.
			if (n.y >= 0) {
				const float d = sun.dot(n);
				if (!sun_can_skip || double(d) >= sun_skip_below) {
					// In degrees, like the sun angles. With the defaults of 1 and 100, a pixel at
					// 0.5 takes the full sun colour, one at 50.5 is halfway through the span and
					// eases 0.5, and one at 120 keeps its gradient.
					const double s = acos_clamped(d) * 180.0 / Math_PI;
					if (s < p.sun_angle_min) {
						color = sun_linear;
					} else if (s < p.sun_angle_max) {
						const float k = float(Math::ease((s - p.sun_angle_min) / sun_span, p.sun_curve));
						// k = 0 gives the sun colour and k = 1 the gradient colour already in
						// place.
						color = Color(sun_linear.r + (color.r - sun_linear.r) * k, sun_linear.g + (color.g - sun_linear.g) * k,
								sun_linear.b + (color.b - sun_linear.b) * k, 1.0f);
					}
				}
			}

			// Neighbouring pixels often share a colour, so the encoded word is reused until a
			// channel changes. Alpha is not compared because the encoder does not take it.
			if (color.r != last_encoded.r || color.g != last_encoded.g || color.b != last_encoded.b) {
				last_word = image_codec::encode_rgbe9995(color.r, color.g, color.b);
				last_encoded = color;
			}
			store_word(row + size_t(i) * 4, last_word);
		}
	}
	// Ends the write access before the buffer is handed to the image; pixels must not be used past
	// this point.
	write.release();

	Ref<Image> image;
	image.create_new();
	image->create(w, h, false, Image::FORMAT_RGBE9995, data);
	return image;
}

// ---- ProceduralSky: updates ----

void ProceduralSky::_queue_sky_update() {
	// Folds a burst of changes into one render: the call already queued reads the parameters when
	// it runs, not as they were when it was queued.
	if (update_pending) {
		return;
	}
	MessageQueue *queue = MessageQueue::get_singleton();
	ERR_FAIL_NULL(queue);
	update_pending = true;
	// A call the queue refused will never run: the next change must be free to ask again.
	if (queue->push_call(get_instance_id(), "_update_sky", nullptr, 0) != OK) {
		update_pending = false;
	}
}

ProceduralSky::Parameters ProceduralSky::_begin_render() {
	// Clearing the flag and copying the parameters happen under the caller's state_mutex, so a
	// setter that comes later finds the flag down and queues a new update.
	update_pending = false;
	return parameters;
}

// Call it with the lock held and no worker running: it overwrites the parameters the thread reads,
// and the copy must be complete before the thread starts.
void ProceduralSky::_start_worker() {
	worker_parameters = _begin_render();
	worker.start(&ProceduralSky::_worker_main, this);
}

// Runs on the worker thread and leaves sky_image and the textures alone; the result travels as an
// argument of the queued call, addressed by instance id.
void ProceduralSky::_worker_main(void *p_sky) {
	ProceduralSky *sky = static_cast<ProceduralSky *>(p_sky);
	// The sky waits for this thread before it goes, so it outlives the render.
	const Variant image = render_sky_image(sky->worker_parameters);
	const Variant *args[1] = { &image };
	MessageQueue *queue = MessageQueue::get_singleton();
	if (!queue || queue->push_call(sky->get_instance_id(), "_thread_done", args, 1) != OK) {
		sky->worker_result_lost = true;
	}
}

void ProceduralSky::_upload_sky_image() {
	VisualServer *vs = VisualServer::get_singleton();
	if (!vs) {
		return;
	}
	// Allocated anew at every upload because the texture size may have changed since the last one.
	// The RID stays the same.
	vs->texture_allocate(texture_rid, sky_image->get_width(), sky_image->get_height(), 0, Image::FORMAT_RGBE9995,
			VisualServer::TEXTURE_TYPE_2D, VisualServer::TEXTURE_FLAG_FILTER | VisualServer::TEXTURE_FLAG_REPEAT);
	vs->texture_set_data(texture_rid, sky_image);
}

// Reached through the message queue, or straight from the constructor off the main thread. The
// lock is held to the end, so during the first render a setter on another thread waits.
void ProceduralSky::_update_sky() {
	MutexLock lock(state_mutex);
	if (first_update) {
		first_update = false;
		// _begin_render also lowers update_pending; were it still set, update_radiance below would
		// return without sending the texture.
		sky_image = render_sky_image(_begin_render());
		_upload_sky_image();
		update_radiance();
		return;
	}
	// The exchange reads and clears the flag in one step, and only when there is a worker to join.
	// Once joined, the code below can start the next render.
	if (worker.is_started() && worker_result_lost.exchange(false)) {
		worker.wait_to_finish();
	}
	if (!worker.is_started()) {
		_start_worker();
		regenerate_pending = false;
	} else {
		// update_pending stays set here, so further changes queue nothing. _thread_done starts the
		// next render with the parameters as they are by then: three changes during one render
		// cost one more render.
		regenerate_pending = true;
	}
}

void ProceduralSky::_thread_done(const Ref<Image> &p_image) {
	// Only the worker's own call carries an image; a call without one has nothing to show.
	ERR_FAIL_COND(p_image.is_null());
	MutexLock lock(state_mutex);
	// The finished image is uploaded even if newer settings are waiting.
	sky_image = p_image;
	_upload_sky_image();
	update_radiance();
	// Posting this call is the worker's last real work, so the wait is short. The join must come
	// before _start_worker, which reuses both the thread and its parameter copy.
	worker.wait_to_finish();
	if (regenerate_pending) {
		_start_worker();
		regenerate_pending = false;
	}
}

void ProceduralSky::update_radiance() {
	// A newer render is on its way and pushes its own texture.
	if (update_pending) {
		return;
	}
	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->sky_set_texture(sky_rid, texture_rid, get_radiance_edge());
	}
}

// ---- ProceduralSky: parameters ----

#define PROCEDURAL_SKY_SETTER(m_setter, m_type, m_field) \
	void ProceduralSky::m_setter(m_type p_value) {       \
		MutexLock lock(state_mutex);                     \
		parameters.m_field = p_value;                    \
		_queue_sky_update();                             \
	}

// Each of these locks, stores and queues, even when the value is unchanged. Numbers are stored
// unchecked: the ranges in register_methods are hints for the editor.
PROCEDURAL_SKY_SETTER(set_sky_top_color, const Color &, sky_top_color)
PROCEDURAL_SKY_SETTER(set_sky_horizon_color, const Color &, sky_horizon_color)
PROCEDURAL_SKY_SETTER(set_sky_curve, float, sky_curve)
PROCEDURAL_SKY_SETTER(set_sky_energy, float, sky_energy)
PROCEDURAL_SKY_SETTER(set_ground_bottom_color, const Color &, ground_bottom_color)
PROCEDURAL_SKY_SETTER(set_ground_horizon_color, const Color &, ground_horizon_color)
PROCEDURAL_SKY_SETTER(set_ground_curve, float, ground_curve)
PROCEDURAL_SKY_SETTER(set_ground_energy, float, ground_energy)
PROCEDURAL_SKY_SETTER(set_sun_color, const Color &, sun_color)
PROCEDURAL_SKY_SETTER(set_sun_latitude, float, sun_latitude)
PROCEDURAL_SKY_SETTER(set_sun_longitude, float, sun_longitude)
PROCEDURAL_SKY_SETTER(set_sun_angle_min, float, sun_angle_min)
PROCEDURAL_SKY_SETTER(set_sun_angle_max, float, sun_angle_max)
PROCEDURAL_SKY_SETTER(set_sun_curve, float, sun_curve)
PROCEDURAL_SKY_SETTER(set_sun_energy, float, sun_energy)

#undef PROCEDURAL_SKY_SETTER

void ProceduralSky::set_texture_size(TextureSize p_size) {
	// The size later indexes texture_widths, so a bad one is refused before it is stored or a
	// render is queued.
	ERR_FAIL_INDEX(p_size, TEXTURE_SIZE_MAX);
	MutexLock lock(state_mutex);
	parameters.texture_size = p_size;
	_queue_sky_update();
}

void ProceduralSky::register_methods() {
	const StringName cls = get_class_static();
	// Registered because _queue_sky_update calls it by this name; the two strings must match.
	ClassDB::bind_method("_update_sky", &ProceduralSky::_update_sky);

	ClassDB::bind_method("set_sky_top_color", &ProceduralSky::set_sky_top_color);
	ClassDB::bind_method("get_sky_top_color", &ProceduralSky::get_sky_top_color);
	ClassDB::bind_method("set_sky_horizon_color", &ProceduralSky::set_sky_horizon_color);
	ClassDB::bind_method("get_sky_horizon_color", &ProceduralSky::get_sky_horizon_color);
	ClassDB::bind_method("set_sky_curve", &ProceduralSky::set_sky_curve);
	ClassDB::bind_method("get_sky_curve", &ProceduralSky::get_sky_curve);
	ClassDB::bind_method("set_sky_energy", &ProceduralSky::set_sky_energy);
	ClassDB::bind_method("get_sky_energy", &ProceduralSky::get_sky_energy);

	ClassDB::bind_method("set_ground_bottom_color", &ProceduralSky::set_ground_bottom_color);
	ClassDB::bind_method("get_ground_bottom_color", &ProceduralSky::get_ground_bottom_color);
	ClassDB::bind_method("set_ground_horizon_color", &ProceduralSky::set_ground_horizon_color);
	ClassDB::bind_method("get_ground_horizon_color", &ProceduralSky::get_ground_horizon_color);
	ClassDB::bind_method("set_ground_curve", &ProceduralSky::set_ground_curve);
	ClassDB::bind_method("get_ground_curve", &ProceduralSky::get_ground_curve);
	ClassDB::bind_method("set_ground_energy", &ProceduralSky::set_ground_energy);
	ClassDB::bind_method("get_ground_energy", &ProceduralSky::get_ground_energy);

	ClassDB::bind_method("set_sun_color", &ProceduralSky::set_sun_color);
	ClassDB::bind_method("get_sun_color", &ProceduralSky::get_sun_color);
	ClassDB::bind_method("set_sun_latitude", &ProceduralSky::set_sun_latitude);
	ClassDB::bind_method("get_sun_latitude", &ProceduralSky::get_sun_latitude);
	ClassDB::bind_method("set_sun_longitude", &ProceduralSky::set_sun_longitude);
	ClassDB::bind_method("get_sun_longitude", &ProceduralSky::get_sun_longitude);
	ClassDB::bind_method("set_sun_angle_min", &ProceduralSky::set_sun_angle_min);
	ClassDB::bind_method("get_sun_angle_min", &ProceduralSky::get_sun_angle_min);
	ClassDB::bind_method("set_sun_angle_max", &ProceduralSky::set_sun_angle_max);
	ClassDB::bind_method("get_sun_angle_max", &ProceduralSky::get_sun_angle_max);
	ClassDB::bind_method("set_sun_curve", &ProceduralSky::set_sun_curve);
	ClassDB::bind_method("get_sun_curve", &ProceduralSky::get_sun_curve);
	ClassDB::bind_method("set_sun_energy", &ProceduralSky::set_sun_energy);
	ClassDB::bind_method("get_sun_energy", &ProceduralSky::get_sun_energy);

	ClassDB::bind_method("set_texture_size", &ProceduralSky::set_texture_size);
	ClassDB::bind_method("get_texture_size", &ProceduralSky::get_texture_size);

	// The worker hands its image back through this name.
	ClassDB::bind_method("_thread_done", &ProceduralSky::_thread_done);

	const struct {
		const char *group;
		const char *prefix;
	} groups[] = { { "Sky", "sky_" }, { "Ground", "ground_" }, { "Sun", "sun_" }, { "Texture", "texture_" } };
	// The first number is an index into groups. Rows of one group must stay together, since the
	// loop below opens a group each time the number changes.
	const struct {
		int group;
		Variant::Type type;
		const char *name;
		PropertyHint hint;
		const char *hint_string;
	} properties[] = {
		{ 0, Variant::COLOR, "sky_top_color", PROPERTY_HINT_NONE, "" },
		{ 0, Variant::COLOR, "sky_horizon_color", PROPERTY_HINT_NONE, "" },
		{ 0, Variant::REAL, "sky_curve", PROPERTY_HINT_EXP_EASING, "" },
		{ 0, Variant::REAL, "sky_energy", PROPERTY_HINT_RANGE, "0,64,0.01" },
		{ 1, Variant::COLOR, "ground_bottom_color", PROPERTY_HINT_NONE, "" },
		{ 1, Variant::COLOR, "ground_horizon_color", PROPERTY_HINT_NONE, "" },
		{ 1, Variant::REAL, "ground_curve", PROPERTY_HINT_EXP_EASING, "" },
		{ 1, Variant::REAL, "ground_energy", PROPERTY_HINT_RANGE, "0,64,0.01" },
		{ 2, Variant::COLOR, "sun_color", PROPERTY_HINT_NONE, "" },
		{ 2, Variant::REAL, "sun_latitude", PROPERTY_HINT_RANGE, "-180,180,0.01" },
		{ 2, Variant::REAL, "sun_longitude", PROPERTY_HINT_RANGE, "-180,180,0.01" },
		{ 2, Variant::REAL, "sun_angle_min", PROPERTY_HINT_RANGE, "0,360,0.01" },
		{ 2, Variant::REAL, "sun_angle_max", PROPERTY_HINT_RANGE, "0,360,0.01" },
		{ 2, Variant::REAL, "sun_curve", PROPERTY_HINT_EXP_EASING, "" },
		{ 2, Variant::REAL, "sun_energy", PROPERTY_HINT_RANGE, "0,64,0.01" },
		{ 3, Variant::INT, "texture_size", PROPERTY_HINT_ENUM, "256,512,1024,2048,4096" },
	};
	// Matches no group, so the first row opens one.
	int group = -1;
	for (const auto &property : properties) {
		if (property.group != group) {
			group = property.group;
			ClassDB::add_property_group(cls, groups[group].group, groups[group].prefix);
		}
		// Accessor names are built from the property name: "sky_curve" needs set_sky_curve and
		// get_sky_curve bound above.
		const String name = property.name;
		ClassDB::add_property(cls, PropertyInfo(property.type, name, property.hint, property.hint_string),
				StringName("set_" + name), StringName("get_" + name));
	}

	// In enum order and ending with MAX, which the loop includes.
	const char *const names[] = { "TEXTURE_SIZE_256", "TEXTURE_SIZE_512", "TEXTURE_SIZE_1024", "TEXTURE_SIZE_2048",
		"TEXTURE_SIZE_4096", "TEXTURE_SIZE_MAX" };
	for (int i = 0; i <= TEXTURE_SIZE_MAX; i++) {
		ClassDB::bind_integer_constant(cls, "TextureSize", names[i], i);
	}
}

// Without a visual server both RIDs stay empty.
ProceduralSky::ProceduralSky() {
	if (VisualServer::get_singleton()) {
		sky_rid = VisualServer::get_singleton()->sky_create();
		texture_rid = VisualServer::get_singleton()->texture_create();
	}
	// Made on another thread (a level loading on a worker), the sky renders its first image
	// at once: queued now, the update could reach the main thread's flush before any owner
	// holds the sky, be dropped with it, and leave the sky waiting for it for good.
	if (!Thread::is_main_thread()) {
		_update_sky();
		return;
	}
	// On the main thread the first render is left to the queue, so setters called right after
	// construction are already included in it.
	_queue_sky_update();
}

// The worker reads this object's parameters and id, so it is joined before anything is released.
ProceduralSky::~ProceduralSky() {
	if (worker.is_started()) {
		worker.wait_to_finish();
	}
	if (VisualServer::get_singleton()) {
		VisualServer::get_singleton()->free(sky_rid);
		VisualServer::get_singleton()->free(texture_rid);
	}
	sky_image.unref();
}
