#ifndef ZARVO_IMAGE_LOADER_H
#define ZARVO_IMAGE_LOADER_H

// The registry of image file readers, and the resource loader of ".image" files: a small
// wrapper ("ZVIM", the inner format's extension, then the image as a file of that
// extension holds it) that lets any registered image format load as an Image resource.

#include "core/io/resource_loader.h"
#include "core/vector.h"

class FileAccess;
class Image;

// One image file format. Readers are created and freed by whoever registers them; the
// registry never deletes one.
class ImageFormatLoader {
public:
	// Reads the image from the file's current position. ERR_FILE_UNRECOGNIZED means the
	// data is not of this format, so that another reader may try it.
	virtual Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) = 0;
	virtual void get_recognized_extensions(List<String> *p_extensions) const = 0;
	// Whether the extension is one of this reader's, ignoring case.
	bool recognize(const String &p_extension) const;

	virtual ~ImageFormatLoader() {}
};

class ImageLoader {
	static Vector<ImageFormatLoader *> loader;

public:
	// Reads the file at the path into the image with the first reader that claims the
	// path's extension and does not decline the data.
	static Error load_image(const String &p_path, Ref<Image> p_image);
	static void add_image_format_loader(ImageFormatLoader *p_loader);
	static void remove_image_format_loader(ImageFormatLoader *p_loader);
	static int get_loader_count() { return loader.size(); }
	static ImageFormatLoader *get_loader(int p_index);
	// Empties the registry, front first, without deleting the readers.
	static void cleanup();
};

class ResourceFormatLoaderImage : public ResourceFormatLoader {
public:
	// The process-wide instance that core type registration made.
	static Ref<ResourceFormatLoaderImage> singleton;

	Ref<Resource> load(const String &p_path, const String &p_original_path = String(), Error *r_error = nullptr) override;
	void get_recognized_extensions(List<String> *p_extensions) const override;
	bool handles_type(const String &p_type) const override;
	String get_resource_type(const String &p_path) const override;

	ResourceFormatLoaderImage() = default;
};

#endif // ZARVO_IMAGE_LOADER_H
