#pragma once
// How files, URLs and the editor's own items reach the bank: the global
// transfer handler that loads dropped, pasted and chosen files inside
// undoable edits; the in-process flavour that carries items between lists,
// editors and instances of one process; the transfer handlers of the
// editor's lists; and the progress screen and questions of loads and saves.
#include "editor/transfer/globaltransferhandler.h"
#include "editor/transfer/loaddialogs.h"
#include "editor/transfer/selectionlistflavour.h"
#include "editor/transfer/selectionlisttransferhandler.h"
#include "editor/transfer/tabletransferhandler.h"
#include "editor/transfer/maploader.h"
