#pragma once
// Home for string helpers; other code already names these classes, so they exist while empty.

class StringExtensions {};

class StringExtensionsHandler {};
