/*
 * Gives the delegate interface's virtual destructor its single out-of-line, defaulted definition.
 */
#include "Classes/Detail/ComicDownloaderDelegate.h"

ComicDownloaderDelegate::~ComicDownloaderDelegate() = default;
