#include "core/io/image_loader.h"

#include "core/image.h"
#include "core/os/file_access.h"

bool ImageFormatLoader::recognize(const String &p_extension) const {
	List<String> extensions;
	get_recognized_extensions(&extensions);
	for (const List<String>::Element *e = extensions.front(); e; e = e->next()) {
		if (e->get().nocasecmp_to(p_extension) == 0) {
			return true;
		}
	}
	return false;
}

Vector<ImageFormatLoader *> ImageLoader::loader;

Error ImageLoader::load_image(const String &p_path, Ref<Image> p_image) {
	ERR_FAIL_COND_V(p_image.is_null(), ERR_INVALID_PARAMETER);

	Error err;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ, &err);
	if (!f) {
		ERR_PRINT(String("Error opening file '" + p_path + "'.").utf8().get_data());
		return err;
	}

	String extension = p_path.get_extension();
	for (int i = 0; i < loader.size(); i++) {
		if (!loader[i]->recognize(extension)) {
			continue;
		}
		// Every reader starts at the beginning of the file, whatever one that declined
		// read before it.
		f->seek(0);
		err = loader[i]->load_image(p_image, f, false, 1.0f);
		if (err == ERR_FILE_UNRECOGNIZED) {
			continue; // a decline, not a failure
		}
		if (err != OK) {
			ERR_PRINT(String("Error loading image: " + p_path).utf8().get_data());
		}
		free_object(f);
		return err;
	}
	free_object(f);
	return ERR_FILE_UNRECOGNIZED;
}

void ImageLoader::add_image_format_loader(ImageFormatLoader *p_loader) {
	ERR_FAIL_NULL(p_loader);
	bool err = loader.push_back(p_loader);
	if (err) {
		// A registry that cannot grow stays as it was.
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"err\" is true. Returned: true");
	}
}

void ImageLoader::remove_image_format_loader(ImageFormatLoader *p_loader) {
	loader.erase(p_loader);
}

ImageFormatLoader *ImageLoader::get_loader(int p_index) {
	ERR_FAIL_INDEX_V(p_index, loader.size(), nullptr);
	return loader[p_index];
}

void ImageLoader::cleanup() {
	while (loader.size()) {
		loader.remove(0);
	}
	// The emptied vector lets its storage go as well.
	loader.clear();
}

// ---- The ".image" wrapper ----

Ref<ResourceFormatLoaderImage> ResourceFormatLoaderImage::singleton;

Ref<Resource> ResourceFormatLoaderImage::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		if (r_error) {
			*r_error = ERR_CANT_OPEN;
		}
		return Ref<Resource>();
	}

	uint8_t header[4] = { 0, 0, 0, 0 };
	f->get_buffer(header, 4);
	if (header[0] != 'Z' || header[1] != 'V' || header[2] != 'I' || header[3] != 'M') {
		free_object(f);
		if (r_error) {
			*r_error = ERR_FILE_UNRECOGNIZED;
		}
		ERR_FAIL_V(RES());
	}

	// Bounded by the bytes left: a longer name is refused by the reader.
	String extension = f->get_pascal_string();

	ImageFormatLoader *reader = nullptr;
	for (int i = 0; i < ImageLoader::get_loader_count(); i++) {
		if (ImageLoader::get_loader(i)->recognize(extension)) {
			reader = ImageLoader::get_loader(i);
			break;
		}
	}
	if (!reader) {
		free_object(f);
		if (r_error) {
			*r_error = ERR_FILE_UNRECOGNIZED;
		}
		ERR_FAIL_V(RES());
	}

	Ref<Image> image;
	image.create_new();
	Error err = reader->load_image(image, f, false, 1.0f);
	free_object(f);
	if (r_error) {
		*r_error = err;
	}
	if (err != OK) {
		return Ref<Resource>();
	}
	return image;
}

void ResourceFormatLoaderImage::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("image");
}

bool ResourceFormatLoaderImage::handles_type(const String &p_type) const {
	return p_type == "Image";
}

String ResourceFormatLoaderImage::get_resource_type(const String &p_path) const {
	return p_path.get_extension().to_lower() == "image" ? "Image" : "";
}
