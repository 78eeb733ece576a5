#pragma once

// Gives the setup window the ticket designer, the page of the layout nodes.
void RegisterTicketPages();
