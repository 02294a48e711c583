#pragma once
// The functions a host calls on the VErUrora plug-in.
