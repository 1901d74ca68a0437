#pragma once

// Posted on the index queue when a full index build for a website has ended (built now, or found built
// already), with the website's name as the object: screens showing that website's figures read them again.
inline constexpr const char* kIndexStoreBuiltNotification = "inkshelf_index_store_built";
