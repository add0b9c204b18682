#include "core/crypto/crypto.h"

#include "core/class_db.h"

void X509Certificate::register_methods() {
	ClassDB::bind_method("save", &X509Certificate::save);
	ClassDB::bind_method("load", &X509Certificate::load);
}
