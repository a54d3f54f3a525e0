"""Converts Taiwan's postal-code directory into an address database (test and demo tooling)."""
