#pragma once

// (being written) The virtual pad's late binding: from its members and a call's DISPPARAMS to
// the pad's arguments, or a refusal.
